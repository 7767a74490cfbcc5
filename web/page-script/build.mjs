// Bundles src/main.js into the classic script js.abr: one IIFE, readable (not minified), with
// the two header lines the gateway's loader reads first.
//   node build.mjs --source <page-script folder> --out <js.abr> --version <Version_JS>
import { build } from 'esbuild';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';

// The lowest component and browser versions the script runs with: the gateway compares its
// own (4.0.4.0 and 78.3.0) against these.
const RADIVOV_MIN = '4.0.4.0';
const CEF4_MIN = '78.3.0';
const MIN_LINES = 1400;
const MARKERS = ['!window.Store', 'window.WAPI', 'window.Store.Chat.'];

const { values } = parseArgs({
    options: { source: { type: 'string' }, out: { type: 'string' }, version: { type: 'string' } }
});
if (!values.source || !values.out || !/^\d+(\.\d+){1,3}$/.test(values.version || '')) {
    console.error('usage: node build.mjs --source DIR --out FILE --version X.Y.Z');
    process.exit(2);
}

const result = await build({
    entryPoints: [join(values.source, 'src', 'main.js')],
    absWorkingDir: values.source,
    bundle: true,
    format: 'iife',
    platform: 'browser',
    target: 'es2020',
    charset: 'utf8',
    legalComments: 'none',
    minify: false,
    write: false,
    logLevel: 'error'
});
const body = result.outputFiles[0].text;
const script = '//Version_JS;Version_RAdivovMin;Version_CEF4Min\n' +
    '//' + values.version + ';' + RADIVOV_MIN + ';' + CEF4_MIN + '\n' + body;

const lines = script.split('\n').length;
const lower = script.toLowerCase();
const lacking = MARKERS.filter((m) => !lower.includes(m.toLowerCase()));
if (lines < MIN_LINES || lacking.length > 0) {
    console.error('js.abr would be refused by the loader: ' + lines + ' lines' +
        (lacking.length ? ', lacks ' + lacking.join(', ') : ''));
    process.exit(1);
}
mkdirSync(dirname(values.out), { recursive: true });
writeFileSync(values.out, script);
