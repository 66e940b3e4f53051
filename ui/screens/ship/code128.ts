// Code 128 symbols for the FNSKU labels, drawn by the page itself so that a label prints as sharp
// vector bars at any size. Code set B carries printable ASCII; runs of digits go into code set C
// (two digits per symbol) wherever that makes the symbol shorter. Code set A (control characters)
// is never needed for label contents, so a text outside printable ASCII has no symbol.

/**
 * Widths of the 107 symbols, in modules: bar, space, bar, space, bar, space (the stop symbol ends
 * with a seventh, a bar). Index = symbol value.
 */
export const kCode128Widths: readonly string[] = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
  '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
  '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
  '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
  '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
  '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
  '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
  '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
  '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
  '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];

export const kCodeC = 99; // in code set B: continue in C
export const kCodeB = 100; // in code set C: continue in B
export const kStartB = 104;
export const kStartC = 105;
export const kStop = 106;

/** Modules of white kept on either side of the bars so that a scanner finds the symbol's edges. */
export const kQuietModules = 10;

export interface Code128Symbol {
  /** Symbol values from the start symbol to the check symbol (the stop is implied). */
  values: number[];
  /** Bar and space widths in modules, starting with a bar, start to stop. */
  widths: number[];
  /** Total width of the bars and spaces in modules (quiet zones not included). */
  modules: number;
}

const isDigit = (c: number) => c >= 48 && c <= 57;
const inSetB = (c: number) => c >= 32 && c <= 126;

type CodeSet = 'B' | 'C';

/**
 * The symbol values of `text` (start through check symbol), fewest symbols first; null when the
 * text is empty or holds a character code set B cannot carry.
 */
export function code128Values(text: string): number[] | null {
  const n = text.length;
  if (n === 0) return null;
  const codes: number[] = [];
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (!inSetB(c)) return null;
    codes.push(c);
  }
  // Shortest encoding by dynamic programming over (position, code set): cost[i][set] is the fewest
  // symbols that carry the first i characters and end in that set. Ties keep the earlier choice,
  // which prefers staying in the current set over a switch.
  const kInf = Number.MAX_SAFE_INTEGER;
  const cost: Record<CodeSet, number>[] = Array.from({ length: n + 1 }, () => ({ B: kInf, C: kInf }));
  const back: Record<CodeSet, { prevSet: CodeSet | null; step: number } | null>[] = Array.from({ length: n + 1 }, () => ({ B: null, C: null }));
  cost[0].B = 1; // start B
  back[0].B = { prevSet: null, step: 0 };
  if (n >= 2 && isDigit(codes[0]) && isDigit(codes[1])) {
    cost[0].C = 1; // start C
    back[0].C = { prevSet: null, step: 0 };
  }
  for (let i = 0; i <= n; i++) {
    // A switch at the same position, then the characters that follow.
    for (const [a, b] of [['B', 'C'], ['C', 'B']] as [CodeSet, CodeSet][]) {
      if (cost[i][a] === kInf || cost[i][a] + 1 >= cost[i][b]) continue;
      if (b === 'C' && !(i + 1 < n && isDigit(codes[i]) && isDigit(codes[i + 1]))) continue;
      cost[i][b] = cost[i][a] + 1;
      back[i][b] = { prevSet: a, step: 0 };
    }
    if (i === n) break;
    if (cost[i].B !== kInf && cost[i].B + 1 < cost[i + 1].B) {
      cost[i + 1].B = cost[i].B + 1;
      back[i + 1].B = { prevSet: 'B', step: 1 };
    }
    if (cost[i].C !== kInf && i + 1 < n && isDigit(codes[i]) && isDigit(codes[i + 1]) && cost[i].C + 1 < cost[i + 2].C) {
      cost[i + 2].C = cost[i].C + 1;
      back[i + 2].C = { prevSet: 'C', step: 2 };
    }
  }
  let set: CodeSet = cost[n].B <= cost[n].C ? 'B' : 'C';
  const data: number[] = [];
  let i = n;
  let startSet: CodeSet;
  for (;;) {
    const b = back[i][set]!;
    if (b.prevSet === null) {
      startSet = set;
      break;
    }
    if (b.step === 0) {
      // A switch into `set` from b.prevSet.
      data.push(set === 'C' ? kCodeC : kCodeB);
    } else if (b.step === 1) {
      data.push(codes[i - 1] - 32);
    } else {
      data.push((codes[i - 2] - 48) * 10 + (codes[i - 1] - 48));
    }
    i -= b.step;
    set = b.prevSet;
  }
  data.reverse();
  const values = [startSet === 'C' ? kStartC : kStartB, ...data];
  values.push(code128Check(values));
  return values;
}

/** The check symbol: the start value plus each data value times its position, modulo 103. */
export function code128Check(valuesFromStart: readonly number[]): number {
  let sum = valuesFromStart[0];
  for (let k = 1; k < valuesFromStart.length; k++) sum += valuesFromStart[k] * k;
  return sum % 103;
}

/** The whole symbol of `text`, or null when code sets B and C cannot carry it. */
export function encodeCode128(text: string): Code128Symbol | null {
  const values = code128Values(text);
  if (!values) return null;
  const widths: number[] = [];
  for (const v of [...values, kStop]) for (const w of kCode128Widths[v]) widths.push(Number(w));
  return { values, widths, modules: widths.reduce((a, b) => a + b, 0) };
}

/**
 * One SVG path drawing every bar of the symbol (one element per label keeps a sheet of thousands
 * light), in a box of `modules + 2 × quiet` units wide and `height` high.
 */
export function code128Path(widths: readonly number[], height: number, quiet = kQuietModules): string {
  let x = quiet;
  const parts: string[] = [];
  widths.forEach((w, k) => {
    if (k % 2 === 0) parts.push(`M${x} 0h${w}v${height}h-${w}z`);
    x += w;
  });
  return parts.join('');
}
