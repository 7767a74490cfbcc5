// Runs a built js.abr as a classic script in the fake page and prints, as one JSON line, what it
// installed: {"wapi":[...],"globals":[...],"lines":[...]}. Used by the gateway's catalogue test.
//   node list-installed.mjs <js.abr>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { currentModules, fakeWindow } from './fakePage.js';

const GLOBALS = ['getMyNumber', 'startMonitor', 'stopMonitor', 'SetConsoleMessage'];
const fake = fakeWindow(currentModules().modules);
const context = vm.createContext(fake.win);
vm.runInContext(readFileSync(process.argv[2], 'utf8'), context, { filename: 'js.abr' });
const wapi = fake.win.WAPI || {};
console.log(JSON.stringify({
    wapi: Object.keys(wapi).filter((k) => typeof wapi[k] === 'function'),
    globals: GLOBALS.filter((g) => typeof fake.win[g] === 'function'),
    lines: fake.lines
}));
