import { test } from 'node:test';
import assert from 'node:assert/strict';
import { install } from '../src/install.js';
import { ANA, answers, currentModules, fakeWindow, settle, wid } from '../testing/fakePage.js';

function started() {
    const page = currentModules();
    const fake = fakeWindow(page.modules);
    install(fake.win);
    // The gateway's own text, run in sloppy mode: an assignment expression as the argument.
    fake.win.intervalSeconds = 3;
    fake.win.startMonitor(fake.win.intervalSeconds);
    return { page, ...fake };
}

test('startMonitor ticks at the given interval and reports each unread message once', () => {
    const { lines, timers } = started();
    assert.deepEqual(timers.intervals(), [3000]);
    const first = answers(lines).filter((a) => a.name === 'getUnreadMessages');
    assert.equal(first.length, 1, 'what was unread at the start');
    assert.equal(first[0].inner.result[0].messages[0].body, 'Tudo?');
    lines.length = 0;
    timers.runAll();
    assert.deepEqual(lines, ['{"name":"getUnreadMessages","result":"{\\"result\\":[]}"}']);
});

test('a new message is reported at once while the monitor runs', () => {
    const { page, lines, timers, win } = started();
    lines.length = 0;
    const chat = page.modules.WAWebCollections.Chat.get(ANA);
    const msg = { id: { fromMe: false, remote: wid(ANA), id: 'A3', _serialized: 'false_' + ANA + '_A3' },
        body: 'Novo', type: 'chat', t: 30, isNewMsg: true };
    chat.msgs.models.push(msg);
    chat.unreadCount = 2;
    page.modules.WAWebCollections.Msg.add(msg);
    timers.runAll(); // the deferred report (and one tick)
    const reported = answers(lines).filter((a) => a.name === 'getUnreadMessages' && a.inner.result.length);
    assert.equal(reported.length, 1);
    assert.deepEqual(reported[0].inner.result[0].messages.map((m) => m.body), ['Novo']);
    win.stopMonitor();
    assert.deepEqual(timers.intervals(), []);
});

test('connection changes, a logout from the phone and calls are answered unprompted', () => {
    const { page, lines } = started();
    lines.length = 0;
    const cases = [
        ['TIMEOUT', '{"result":false}'],
        ['OPENING', null],
        ['CONNECTED', '{"result":true}'],
        ['CONNECTED', null]
    ];
    for (const [state, expected] of cases) {
        lines.length = 0;
        page.socket.state = state;
        page.socket.emit('change:state');
        assert.deepEqual(lines, expected ? [JSON.stringify({ name: 'OnChangeConnect', result: expected })] : [], state);
    }
    // The phone removes this device: the page goes back to its QR screen.
    lines.length = 0;
    page.socket.state = 'UNPAIRED';
    page.logOut();
    page.socket.emit('change:state');
    assert.deepEqual(lines, ['{"name":"OnChangeConnect","result":"{\\"result\\":false}"}']);

    lines.length = 0;
    page.modules.WAWebCollections.Call.add({ peerJid: wid(ANA), outgoing: false });
    page.modules.WAWebCollections.Call.add({ peerJid: wid(ANA), outgoing: true });
    assert.deepEqual(lines, [`{"name":"GetIncomingCall","result":"{\\"result\\":\\"${ANA}\\"}"}`]);
});

test('a lost login is found by the periodic isLoggedIn even without an event', () => {
    const { page, lines, win } = started();
    lines.length = 0;
    assert.equal(win.WAPI.isLoggedIn(), true);
    assert.deepEqual(lines, []);
    page.logOut();
    assert.equal(win.WAPI.isLoggedIn(), false);
    assert.equal(win.WAPI.isLoggedIn(), false);
    assert.deepEqual(lines, ['{"name":"OnChangeConnect","result":"{\\"result\\":false}"}']);
});

test('the self-check is written once at injection and names what is missing', () => {
    const page = currentModules();
    delete page.modules.WAWebAltDeviceLinkingApi;
    delete page.modules.WAWebCollections.Call;
    const fake = fakeWindow(page.modules);
    install(fake.win);
    const checks = answers(fake.lines).filter((a) => a.name === 'SelfCheck');
    assert.equal(checks.length, 1);
    const { version, found, missing } = checks[0].inner.result;
    assert.equal(version, '2.3000.1');
    assert.deepEqual(missing, ['Call', 'PairingCode']);
    assert.ok(found.includes('SendText') && found.includes('Chat'));
    assert.match(fake.lines[fake.lines.length - 1], /^\{"name":"SelfCheck","result":"\{\\"result\\":\{\\"version\\":/);
});

test('the pairing code is the 8 characters the page asks WhatsApp for', async () => {
    const cases = [
        { why: 'logged out page', loggedOut: true, number: '+55 11 98765-4321', line: '{"name":"GetPairingCode","result":"{\\"result\\":\\"ABCD1234\\"}"}', digits: '5511987654321' },
        { why: 'already logged in', loggedOut: false, number: '5511987654321', error: /logged in/ },
        { why: 'not a number', loggedOut: true, number: '12', error: /phone number/ }
    ];
    for (const c of cases) {
        const page = currentModules();
        if (c.loggedOut) {
            page.logOut();
            page.socket.state = 'UNPAIRED';
            page.stream.mode = 'QR';
        }
        const fake = fakeWindow(page.modules);
        install(fake.win);
        fake.lines.length = 0;
        fake.win.WAPI.requestPairingCode(c.number);
        await settle();
        if (c.line) {
            assert.deepEqual(fake.lines, [c.line], c.why);
            assert.deepEqual(page.calls.find((x) => x.binding === 'PairingCode').args, [c.digits]);
        } else {
            const [a] = answers(fake.lines);
            assert.equal(a.name, 'PageScriptError', c.why);
            assert.equal(a.inner.result.function, 'requestPairingCode');
            assert.match(a.inner.result.reason, c.error, c.why);
        }
    }
});
