import { test } from 'node:test';
import assert from 'node:assert/strict';
import { install } from '../src/install.js';
import { ANA, GROUP, ME, answers, currentModules, fakeWindow, settle } from '../testing/fakePage.js';

function installed(change) {
    const page = currentModules();
    if (change)
        change(page.modules);
    const fake = fakeWindow(page.modules);
    install(fake.win);
    fake.lines.length = 0; // the self-check of the injection
    return { page, ...fake, wapi: fake.win.WAPI };
}

test('the gateway texts reach the send action exactly as handed over', async () => {
    const texts = ['Olá "mundo"\nlinha 2', 'barra \\ invertida \\" \\\\', '</script><script>x()</script>',
        '");window.WAPI.sendMessageToID("5511911110002@c.us","pwn");("', '${1+1} `crase`', ''];
    for (const text of texts) {
        const { page, wapi, lines } = installed();
        await wapi.sendMessageToID(ANA, text);
        await settle();
        assert.equal(page.calls.length, 1, text);
        assert.equal(page.calls[0].binding, 'SendText');
        assert.equal(page.calls[0].args[0].id._serialized, ANA);
        assert.equal(page.calls[0].args[1], text);
        assert.deepEqual(lines, [], 'a send answers nothing when it works');
    }
});

test('data answers carry the gateway shapes', async () => {
    const cases = [
        ['getMyNumber', [], 'getMyNumber', `{"result":"${ME}"}`],
        ['getBatteryLevel', [], 'getBatteryLevel', '{"result":"87"}'],
        ['isConnected', [], 'GetCheckIsConnected', '{"result":true}'],
        ['getAllGroups', [], 'getAllGroups', `{"result":[{"id":"${GROUP}","subject":"Equipe"}]}`],
        ['getGroupAdmins', [GROUP], 'getAllGroupAdmins', `{"result":["${ME}"]}`],
        ['getGroupParticipantIDs', [GROUP], 'getAllGroupContacts', `{"result":"${ME},${ANA}"}`],
        ['getGroupInviteLink', [GROUP], 'GetGroupInviteLink', '{"result":"https://chat.whatsapp.com/CODE1"}'],
        ['revokeGroupInviteLink', [GROUP], 'GetGroupInviteLink', '{"result":"https://chat.whatsapp.com/CODE2"}'],
        ['checkNumberStatus', ['5511900000000'], 'NewCheckIsValidNumber', '{"result":{"id":"5511900000000@c.us","valid":false}}'],
        ['getStatus', [ANA], 'GetStatusMessage', `{"result":{"id":"${ANA}","status":"Trabalhando"}}`]
    ];
    for (const [fn, args, name, result] of cases) {
        const { win, lines } = installed();
        const target = fn === 'getMyNumber' ? win : win.WAPI;
        await target[fn](...args);
        await settle();
        assert.deepEqual(lines, [JSON.stringify({ name, result })], fn);
    }
});

test('the object answers the gateway cuts start with {"result": and end with their brace', async () => {
    const { wapi, lines } = installed();
    await wapi.getMe();
    await wapi.getStatus(ANA);
    await wapi.checkNumberStatus(ANA);
    await settle();
    assert.equal(lines.length, 3);
    for (const { name, text } of answers(lines)) {
        assert.ok(text.startsWith('{"result":{'), name);
        const inner = JSON.parse(text.slice(10, -1));
        assert.equal(typeof inner, 'object', name);
    }
    const me = JSON.parse(answers(lines)[0].text.slice(10, -1));
    assert.equal(me.me, ME);
    assert.equal(me.status.status, 'Disponível');
    assert.equal(me.locate, 'pt_BR');
});

test('unread messages carry sender, chat, type, body, time and media data', () => {
    const { wapi, lines } = installed();
    wapi.getUnreadMessages('True', 'True', 'True');
    const [chat] = answers(lines)[0].inner.result;
    assert.equal(chat.id, ANA);
    assert.equal(chat.kind, 'chat');
    assert.equal(chat.messages.length, 1, 'only the unread one');
    const m = chat.messages[0];
    assert.equal(m.body, 'Tudo?');
    assert.equal(m.type, 'chat');
    assert.equal(m.t, 20);
    assert.equal(m.timestamp, 20);
    assert.equal(m.fromMe, false);
    assert.equal(m.sender.id, ANA);
    assert.equal(m.sender.pushname, 'Ana');
    assert.equal(m.chatId, ANA);
    assert.equal(typeof m.mediaData.mimetype, 'string');
});

test('each failure is one PageScriptError line naming the function, never a data answer', async () => {
    const cases = [
        { why: 'missing binding', change: (m) => delete m.WAWebSendTextMsgChatAction,
            run: (w) => w.sendMessageToID(ANA, 'x'), fn: 'sendMessageToID', reason: /SendText/ },
        { why: 'WhatsApp refuses', change: (m) => { m.WAWebSendTextMsgChatAction.sendTextMsgToChat = () => Promise.reject({ status: 403 }); },
            run: (w) => w.sendMessageToID(ANA, 'x'), fn: 'sendMessageToID', reason: /403/ },
        { why: 'a send result that is not OK', change: (m) => { m.WAWebSendTextMsgChatAction.sendTextMsgToChat = () => Promise.resolve({ messageSendResult: 'ERROR_UNKNOWN' }); },
            run: (w) => w.sendMessageToID(ANA, 'x'), fn: 'sendMessageToID', reason: /ERROR_UNKNOWN/ },
        { why: 'bad chat id', run: (w) => w.sendMessageToID('55119");alert(1);//', 'x'), fn: 'sendMessageToID', reason: /not a chat id/ },
        { why: 'missing collection', change: (m) => delete m.WAWebCollections.Contact,
            run: (w) => w.getAllContacts(), fn: 'getAllContacts', reason: /Contact/ },
        { why: 'no such group', run: (w) => w.getGroupAdmins(ANA), fn: 'getGroupAdmins', reason: /not a group/ },
        { why: 'bad coordinates', run: (w) => w.sendLocation(ANA, { lat: 'x', lng: '1' }), fn: 'sendLocation', reason: /latitude/ },
        { why: 'not a file', run: (w) => w.sendImage('not base64!', ANA, 'a.png', ''), fn: 'sendImage', reason: /Base64/ },
        { why: 'a thrown plain value', change: (m) => { m.WAWebSendTextMsgChatAction.sendTextMsgToChat = () => { throw 'boom'; }; },
            run: (w) => w.sendMessageToID(ANA, 'x'), fn: 'sendMessageToID', reason: /boom/ }
    ];
    for (const c of cases) {
        const { wapi, lines } = installed(c.change);
        assert.doesNotThrow(() => c.run(wapi), c.why);
        await settle();
        const got = answers(lines);
        assert.equal(got.length, 1, c.why + ': ' + lines.join('|'));
        assert.equal(got[0].name, 'PageScriptError', c.why);
        assert.equal(got[0].inner.result.function, c.fn, c.why);
        assert.match(got[0].inner.result.reason, c.reason, c.why);
    }
});

test('a failed number check leaves the template promise pending instead of answering an error object', async () => {
    const { wapi, lines } = installed((m) => delete m.WAWebQueryExistsJob);
    let settled = false;
    wapi.isValidNumber(ANA).then(() => { settled = true; }, () => { settled = true; });
    await settle();
    assert.equal(settled, false);
    assert.equal(answers(lines)[0].name, 'PageScriptError');
    const ok = installed();
    assert.deepEqual(await ok.wapi.isValidNumber(ANA), { result: true, number: ANA });
});

test('files, places, cards, polls and buttons reach their actions', async () => {
    const { page, wapi, lines } = installed();
    await wapi.sendImage('iVBORw0KGgo=', ANA, 'C:\\fotos\\foto.png', 'legenda');
    await wapi.sendImage('data:application/pdf;base64,JVBERi0=', ANA, 'doc.pdf', '');
    await wapi.sendLocation(ANA, { lat: '-23.5', lng: '-46.6', name: 'Casa', address: 'Rua 1' });
    await wapi.sendContact(ANA, '5521922220003@c.us');
    await wapi.sendPool(GROUP, 'Almoço?', ['sim', 'não']);
    await wapi.sendButtons(ANA, 'Escolha', [{ id: '1', text: 'Sim' }], 'rodapé');
    await wapi.sendLinkWithAutoPreview(ANA, 'https://exemplo.com/v', 'veja');
    await settle();
    assert.deepEqual(lines, []);
    const [image, pdf, place, card, poll, buttons, link] = page.calls;
    assert.equal(image.args[0].mime, 'image/png');
    assert.deepEqual(image.args[1], { asDocument: false, filename: 'foto.png' });
    assert.equal(image.args[3].caption, 'legenda');
    assert.equal(pdf.args[1].asDocument, true);
    assert.equal(place.args[1].type, 'location');
    assert.deepEqual([place.args[1].lat, place.args[1].lng, place.args[1].loc], [-23.5, -46.6, 'Casa\nRua 1']);
    assert.equal(place.args[1].id.remote._serialized, ANA);
    assert.match(card.args[1].body, /waid=5521922220003:\+5521922220003/);
    assert.deepEqual(poll.args[0].poll.options.map((o) => o.name), ['sim', 'não']);
    assert.equal(buttons.args[1], 'Escolha\n\n1. Sim\n\nrodapé');
    assert.equal(link.args[1], 'veja\nhttps://exemplo.com/v');
    assert.equal(link.args[2].linkPreview.canonicalUrl, 'https://exemplo.com/v');
});

test('a second run replaces the first cleanly', () => {
    const page = currentModules();
    const fake = fakeWindow(page.modules);
    install(fake.win);
    fake.win.startMonitor(5);
    const first = fake.win.WAPI;
    install(fake.win);
    assert.notEqual(fake.win.WAPI, first);
    assert.deepEqual(fake.timers.intervals(), [], 'the old monitor is stopped');
    assert.equal(page.socket.listenerCount('change:state'), 1, 'one listener, the new one');
    assert.equal(page.modules.WAWebCollections.Msg.listenerCount('add'), 1);
    assert.equal(fake.win.Store.Chat, page.modules.WAWebCollections.Chat);
});
