// What the global set-up tells the tests: where the server is and which accounts exist.
export interface E2eEnv {
  baseUrl: string;
  company: string;
  admin: { username: string; password: string };
  buyer: { username: string; password: string; email: string };
  outsider: { username: string; password: string };
  /** 只读: may open every screen and change nothing. */
  reader: { username: string; password: string };
}

export const kEnvVar = 'CORVEX_E2E_ENV';

export function e2eEnv(): E2eEnv {
  const raw = process.env[kEnvVar];
  if (!raw) throw new Error(`${kEnvVar} is not set: run the tests through playwright (global set-up starts the server)`);
  return JSON.parse(raw) as E2eEnv;
}
