import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BINDINGS, BindingMissing, createBindings } from '../src/bindings.js';
import { currentModules, fakeWindow } from '../testing/fakePage.js';

// The older page kept its collections in one module's default export.
function webpackModules(modules) {
    const out = { ...modules };
    out.WAWebCollections = { default: modules.WAWebCollections };
    return out;
}

const GENERATIONS = [
    { generation: 'meta', modules: (m) => m },
    { generation: 'webpack', modules: webpackModules }
];

test('every binding is found in either generation of the page', () => {
    for (const { generation, modules } of GENERATIONS) {
        const page = currentModules();
        const { win } = fakeWindow(modules(page.modules), generation);
        const bindings = createBindings(win);
        for (const name of bindings.names()) {
            assert.ok(bindings.has(name), generation + ': ' + name);
            assert.equal(bindings.generationOf(name), generation, name);
        }
        assert.equal(bindings.get('Chat'), page.modules.WAWebCollections.Chat);
        assert.equal(bindings.get('Version'), '2.3000.1');
    }
});

test('the current generation wins when a page has both', () => {
    const page = currentModules();
    const { win } = fakeWindow(page.modules, 'meta');
    const older = fakeWindow(webpackModules(currentModules().modules), 'webpack').win;
    win.webpackChunkwhatsapp_web_client = older.webpackChunkwhatsapp_web_client;
    const bindings = createBindings(win);
    assert.equal(bindings.get('Chat'), page.modules.WAWebCollections.Chat);
    assert.equal(bindings.generationOf('Chat'), 'meta');
});

test('a collection in a module of its own is found by its second name', () => {
    const page = currentModules();
    const { Chat, ...rest } = page.modules.WAWebCollections;
    const modules = { ...page.modules, WAWebCollections: rest, WAWebChatCollection: { ChatCollection: Chat } };
    const bindings = createBindings(fakeWindow(modules).win);
    assert.equal(bindings.get('Chat'), Chat);
});

test('bindings are looked up on first use and then kept', () => {
    const page = currentModules();
    const { win, required } = fakeWindow(page.modules);
    const bindings = createBindings(win);
    assert.deepEqual(required, [], 'nothing is asked for before use');
    bindings.get('SendText');
    bindings.get('SendText');
    assert.deepEqual(required, ['WAWebSendTextMsgChatAction']);
});

test('a function binding keeps its module as this', async () => {
    const page = currentModules();
    const module = {
        prefix: 'ok:',
        sendTextMsgToChat(chat, text) {
            return Promise.resolve(this.prefix + text);
        }
    };
    const bindings = createBindings(fakeWindow({ ...page.modules, WAWebSendTextMsgChatAction: module }).win);
    assert.equal(await bindings.get('SendText')({}, 'x'), 'ok:x');
});

test('a missing binding throws an error naming it, and is found once the page has it', () => {
    const page = currentModules();
    const modules = { ...page.modules };
    delete modules.WAWebSendTextMsgChatAction;
    const bindings = createBindings(fakeWindow(modules).win);
    assert.throws(() => bindings.get('SendText'), (e) => e instanceof BindingMissing &&
        e.binding === 'SendText' && /SendText/.test(e.message));
    assert.equal(bindings.has('SendText'), false);
    modules.WAWebSendTextMsgChatAction = page.modules.WAWebSendTextMsgChatAction;
    assert.equal(bindings.has('SendText'), true);
});

test('an export of the wrong kind does not count as found', () => {
    const page = currentModules();
    const modules = { ...page.modules, WAWebSendTextMsgChatAction: { sendTextMsgToChat: 'not a function' } };
    assert.equal(createBindings(fakeWindow(modules).win).has('SendText'), false);
});

test('a page without a module system has no bindings', () => {
    const bindings = createBindings(fakeWindow({}, 'none').win);
    assert.deepEqual(bindings.names().filter((n) => bindings.has(n)), []);
});

test('binding names are unique and each says what it is', () => {
    const names = BINDINGS.map((b) => b.name);
    assert.equal(new Set(names).size, names.length);
    for (const b of BINDINGS)
        assert.ok(b.about && b.meta.length > 0 && typeof b.webpack === 'function', b.name);
});
