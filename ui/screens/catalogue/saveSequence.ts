// The full editor saves the product first and then each related record on its own; failures of the
// related records are collected and reported together, never undoing the main save.

export interface SaveStep {
  /** The name shown in the failure report ("库存周期"). */
  name: string;
  run: () => Promise<unknown>;
  /** A failure of this step is not reported (the assembly template). */
  silent?: boolean;
}

export const kPartialFailureHead = '主信息已保存,但以下子项未成功:';

/** Runs every step, each independently, in order; returns "step: error" for each reported failure. */
export async function runSaveSteps(steps: readonly SaveStep[], describe: (err: unknown) => string): Promise<string[]> {
  const failures: string[] = [];
  for (const step of steps) {
    try {
      await step.run();
    } catch (err) {
      if (!step.silent) failures.push(`${step.name}: ${describe(err)}`);
    }
  }
  return failures;
}

/** Nothing when every step succeeded; else the head line and one line per failure. */
export function partialFailureMessage(failures: readonly string[], head = kPartialFailureHead): string | null {
  if (failures.length === 0) return null;
  return [head, ...failures].join('\n');
}
