import fs from 'node:fs';
import { kStateFile } from './globalSetup';

export default async function globalTeardown(): Promise<void> {
  if (!fs.existsSync(kStateFile)) return;
  const { pid, tmp } = JSON.parse(fs.readFileSync(kStateFile, 'utf8')) as { pid?: number; tmp?: string };
  if (pid) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
    for (let i = 0; i < 50; i += 1) {
      try {
        process.kill(pid, 0);
      } catch {
        break;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  if (tmp && tmp.includes('corvex-e2e-')) fs.rmSync(tmp, { recursive: true, force: true });
  fs.rmSync(kStateFile, { force: true });
}
