// The bundle as shipped (RZ_PAGE_SCRIPT): its header, and that it installs WAPI when run as a
// classic script in a page of the current generation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { answers, currentModules, fakeWindow } from '../testing/fakePage.js';

const path = process.env.RZ_PAGE_SCRIPT;

test('the shipped js.abr has the loader header, its markers and installs WAPI', { skip: !path && 'RZ_PAGE_SCRIPT not set' }, () => {
    const script = readFileSync(path, 'utf8');
    const lines = script.split('\n');
    assert.equal(lines[0], '//Version_JS;Version_RAdivovMin;Version_CEF4Min');
    assert.match(lines[1], /^\/\/\d+\.\d+\.\d+;4\.0\.4\.0;78\.3\.0$/);
    assert.ok(lines.length >= 1400, lines.length + ' lines');
    for (const marker of ['!window.store', 'window.wapi', 'window.store.chat.'])
        assert.ok(script.toLowerCase().includes(marker), marker);

    const page = currentModules();
    const fake = fakeWindow(page.modules);
    const context = vm.createContext(fake.win);
    vm.runInContext(script, context);
    // The gateway's own monitor text, an assignment expression in sloppy mode.
    vm.runInContext('startMonitor(intervalSeconds=5)', context);
    assert.equal(typeof fake.win.WAPI.sendMessageToID, 'function');
    assert.deepEqual(fake.timers.intervals(), [5000]);
    assert.equal(answers(fake.lines)[0].name, 'SelfCheck');
    assert.deepEqual(answers(fake.lines)[0].inner.result.missing, []);
});
