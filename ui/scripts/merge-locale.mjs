#!/usr/bin/env node
// Adds keys to a translation file without losing what others added meanwhile: reads the file right
// before writing, deep-merges the new keys (new values win), writes a temporary file and renames it.
// usage: node scripts/merge-locale.mjs <lng> <ns> <json-file-of-new-keys>
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [lng, ns, src] = process.argv.slice(2);
if (!lng || !ns || !src) {
  console.error('usage: node scripts/merge-locale.mjs <lng> <ns> <json-file-of-new-keys>');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const target = path.join(here, '..', 'locales', lng, `${ns}.json`);
if (!fs.existsSync(target)) {
  console.error(`no such translation file: ${target}`);
  process.exit(2);
}
const add = JSON.parse(fs.readFileSync(src, 'utf8'));

function merge(into, from) {
  for (const [k, v] of Object.entries(from)) {
    if (v && typeof v === 'object' && !Array.isArray(v) && into[k] && typeof into[k] === 'object') merge(into[k], v);
    else into[k] = v;
  }
  return into;
}

const current = JSON.parse(fs.readFileSync(target, 'utf8'));
const out = JSON.stringify(merge(current, add), null, 2) + '\n';
const tmp = `${target}.tmp.${process.pid}`;
fs.writeFileSync(tmp, out);
fs.renameSync(tmp, target);
console.log(`merged ${Object.keys(add).length} top-level key(s) into ${lng}/${ns}.json`);
