import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, buildCsv, createApiClient, pageCount, saveFile, saveServerCsv, toRows, toTotal } from './api';

interface Sent {
  url: string;
  init: RequestInit;
  headers: Headers;
}

function server(reply: () => Response) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      sent.push({ url, init, headers: new Headers(init.headers) });
      return reply();
    }),
  );
  return sent;
}

afterEach(() => vi.unstubAllGlobals());

function readBlob(b: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    // Decoded keeping a byte-order mark, which readAsText would drop.
    r.onload = () => resolve(new TextDecoder('utf-8', { ignoreBOM: true }).decode(r.result as ArrayBuffer));
    r.onerror = () => reject(r.error);
    r.readAsArrayBuffer(b);
  });
}

describe('createApiClient', () => {
  const client = createApiClient('https://api.example.test/', async () => 'tok', () => 'ent-1');

  it('addresses paths under /api/v1 and sends token, enterprise and cookies', async () => {
    const sent = server(() => Response.json({ ok: 1 }));
    await expect(client('/supply/suppliers')).resolves.toEqual({ ok: 1 });
    expect(sent[0].url).toBe('https://api.example.test/api/v1/supply/suppliers');
    expect(sent[0].headers.get('Authorization')).toBe('Bearer tok');
    expect(sent[0].headers.get('X-Enterprise-Id')).toBe('ent-1');
    expect(sent[0].init.credentials).toBe('include');
  });

  it('sends an absolute http address unchanged, still with both headers', async () => {
    const sent = server(() => Response.json([]));
    await client('https://files.example.test/x.json');
    expect(sent[0].url).toBe('https://files.example.test/x.json');
    expect(sent[0].headers.get('Authorization')).toBe('Bearer tok');
    expect(sent[0].headers.get('X-Enterprise-Id')).toBe('ent-1');
  });

  it('overwrites caller headers of the same name but keeps a caller content type', async () => {
    const sent = server(() => Response.json({}));
    await client('/r', {
      method: 'POST',
      body: '{"a":1}',
      headers: { authorization: 'Bearer forged', 'content-type': 'text/plain', 'X-Custom': 'y' },
    });
    expect(sent[0].headers.get('Authorization')).toBe('Bearer tok');
    expect(sent[0].headers.get('Content-Type')).toBe('text/plain');
    expect(sent[0].headers.get('X-Custom')).toBe('y');
  });

  it('sets JSON content type for a body, none for a multipart form', async () => {
    const sent = server(() => Response.json({}));
    await client('/r', { method: 'POST', body: '{}' });
    const form = new FormData();
    form.append('file', new Blob(['x']), 'a.xlsx');
    await client('/r', { method: 'POST', body: form });
    await client('/r');
    expect(sent[0].headers.get('Content-Type')).toBe('application/json');
    expect(sent[1].headers.get('Content-Type')).toBeNull();
    expect(sent[2].headers.get('Content-Type')).toBeNull();
  });

  it('answers nothing for 204', async () => {
    server(() => new Response(null, { status: 204 }));
    await expect(client('/r/1', { method: 'DELETE' })).resolves.toBeUndefined();
  });

  it.each([
    [500, '{"message":"x"}', 'Server Error', 'API 500 /r: {"message":"x"}', { message: 'x' }],
    [502, '', 'Bad Gateway', 'API 502 /r: Bad Gateway', undefined],
    [404, 'not here', 'Not Found', 'API 404 /r: not here', undefined],
  ])('raises ApiError for %i', async (status, body, statusText, message, parsed) => {
    server(() => new Response(body, { status, statusText }));
    const err = await client('/r').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect((err as ApiError).message).toBe(message);
    expect((err as ApiError).status).toBe(status);
    expect((err as ApiError).responseBody).toEqual(parsed);
  });

  it('goes without Authorization when there is no token or the provider fails', async () => {
    const sent = server(() => new Response('{"message":"unauthorised"}', { status: 401 }));
    const none = createApiClient(undefined, async () => null);
    const failing = createApiClient(undefined, async () => {
      throw new Error('no session');
    }, async () => {
      throw new Error('no org');
    });
    await expect(none('/r')).rejects.toMatchObject({ status: 401 });
    await expect(failing('/r')).rejects.toMatchObject({ status: 401 });
    for (const s of sent) {
      expect(s.url).toBe('http://localhost:4200/api/v1/r');
      expect(s.headers.has('Authorization')).toBe(false);
      expect(s.headers.has('X-Enterprise-Id')).toBe(false);
    }
  });

  it('raises a parse error for a success reply that is not JSON', async () => {
    server(() => new Response('plain', { status: 200 }));
    await expect(client('/r')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('list replies', () => {
  it.each([
    ['a plain array', [{ id: 1 }], 0],
    ['rows', { rows: [{ id: 1 }], total: 7 }, 7],
    ['data', { data: [{ id: 1 }], total: 3 }, 3],
  ])('reads %s', (_n, reply, total) => {
    expect(toRows(reply)).toEqual([{ id: 1 }]);
    expect(toTotal(reply)).toBe(total);
  });

  it.each([[null], [{}], ['x'], [{ rows: 'no' }]])('reads %j as empty', (reply) => {
    expect(toRows(reply)).toEqual([]);
    expect(toTotal(reply)).toBe(0);
  });

  it('counts at least one page', () => {
    expect(pageCount(0, 20)).toBe(1);
    expect(pageCount(41, 20)).toBe(3);
  });
});

describe('files', () => {
  it('builds CSV with a byte-order mark and quoted, escaped cells', () => {
    expect(buildCsv(['名称', 'qty'], [['a "b"', 3], [null, 'x,y']])).toBe('\uFEFF"名称","qty"\n"a ""b""","3"\n"","x,y"');
  });

  it.each([
    ['=1+1,"x"', `"'=1+1,""x"""`],
    ['+cmd', `"'+cmd"`],
    ['-A1', `"'-A1"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\tx', `"'\tx"`],
    ['\rx', `"'\rx"`],
    ['-5', '"-5"'],
    ['+3.25', '"+3.25"'],
    ['-1e3', '"-1e3"'],
    [-5, '"-5"'],
    ['a=b', '"a=b"'],
    ['', '""'],
  ])('guards the text cell %j against formulas', (cell, written) => {
    expect(buildCsv(['h'], [[cell]])).toBe(`\uFEFF"h"\n${written}`);
  });

  it('saves through a temporary object address that is released afterwards', async () => {
    const created: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => {
      created.push(b);
      return 'blob:x';
    });
    URL.revokeObjectURL = vi.fn();
    const clicks: string[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    saveServerCsv({ headers: ['a', 'b'], rows: [[1, 2]], filename: 'report.xlsx' });
    expect(saveServerCsv({ headers: ['a'], rows: [], filename: 'e.xlsx' })).toBe(false);
    saveFile('x', 'plain.txt');
    expect(clicks).toEqual(['report.csv', 'plain.txt']);
    expect(await readBlob(created[0])).toBe('\uFEFFa,b\n"1","2"');
    expect(created[0].type).toBe('text/csv;charset=utf-8');
    await new Promise((r) => setTimeout(r, 0));
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(2);
    click.mockRestore();
  });
});
