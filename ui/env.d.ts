interface ImportMetaEnv {
  /** Base URL of the suite server (without "/api/v1"), fixed at build time. */
  readonly VITE_CORVEX_API_BASE?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}
