// A small fake of WhatsApp Web for the page script's unit tests: the page's module system in
// either generation, a few collections and models, and action modules that record what
// reaches them. Only what the bindings use is faked.

export class FakeCollection {
    constructor(models = []) {
        this.models = models;
        this.listeners = {};
    }
    getModelsArray() {
        return this.models;
    }
    get(id) {
        const key = typeof id === 'string' ? id : id && id._serialized;
        return this.models.find((m) => (m.id && m.id._serialized) === key);
    }
    add(model) {
        this.models.push(model);
        this.emit('add', model);
    }
    on(event, fn) {
        (this.listeners[event] = this.listeners[event] || []).push(fn);
    }
    off(event, fn) {
        this.listeners[event] = (this.listeners[event] || []).filter((f) => f !== fn);
    }
    emit(event, value) {
        (this.listeners[event] || []).slice().forEach((fn) => fn(value));
    }
    listenerCount(event) {
        return (this.listeners[event] || []).length;
    }
}

export function wid(text) {
    const [user, server] = String(text).split('@');
    return { user, server, _serialized: text };
}

export const ME = '5511987654321@c.us';
export const ANA = '5511911110001@c.us';
export const GROUP = '120363000000000001@g.us';

function message(chatId, id, body, fromMe, t) {
    return { id: { fromMe, remote: wid(chatId), id, _serialized: (fromMe ? 'true_' : 'false_') +
        chatId + '_' + id }, body, type: 'chat', t, from: wid(fromMe ? ME : chatId),
    to: wid(fromMe ? chatId : ME), ack: fromMe ? 2 : 1, isNewMsg: true };
}

// The modules of the current page, by name, with their exports.
export function currentModules() {
    const calls = [];
    const record = (binding) => (...args) => {
        calls.push({ binding, args });
        return Promise.resolve({ messageSendResult: 'OK' });
    };
    const anaChat = {
        id: wid(ANA), name: 'Ana Souza', t: 20, unreadCount: 1, isGroup: false,
        msgs: new FakeCollection([message(ANA, 'A1', 'Oi', false, 10), message(ANA, 'A2', 'Tudo?', false, 20)])
    };
    const groupChat = {
        id: wid(GROUP), name: 'Equipe', t: 5, unreadCount: 0, isGroup: true,
        msgs: new FakeCollection([]),
        groupMetadata: {
            id: wid(GROUP), owner: wid(ME),
            participants: new FakeCollection([
                { id: wid(ME), isAdmin: true, isSuperAdmin: true },
                { id: wid(ANA), isAdmin: false, isSuperAdmin: false }
            ])
        }
    };
    const socket = new FakeCollection();
    socket.state = 'CONNECTED';
    const stream = new FakeCollection();
    stream.mode = 'MAIN';
    let me = wid(ME);
    class MsgKey {
        constructor(fields) {
            Object.assign(this, fields);
            this._serialized = 'true_' + fields.remote._serialized + '_' + fields.id;
        }
        static newId() {
            return Promise.resolve('NEW1');
        }
    }
    const modules = {
        WAWebCollections: {
            Chat: new FakeCollection([anaChat, groupChat]),
            Contact: new FakeCollection([{ id: wid(ANA), name: 'Ana Souza', pushname: 'Ana', isMyContact: true }]),
            Msg: new FakeCollection([]),
            GroupMetadata: new FakeCollection([groupChat.groupMetadata]),
            ProfilePicThumb: new FakeCollection([]),
            Call: new FakeCollection([])
        },
        WAWebWidFactory: { createWid: (text) => wid(text) },
        WAWebFindChatAction: { findOrCreateLatestChat: (w) => Promise.resolve({ chat: { id: w, msgs: new FakeCollection() } }) },
        WAWebSendTextMsgChatAction: { sendTextMsgToChat: record('SendText') },
        WAWebSendMsgChatAction: { addAndSendMsgToChat: (chat, msg) => {
            calls.push({ binding: 'SendMessage', args: [chat, msg] });
            return [Promise.resolve(msg), Promise.resolve({ messageSendResult: 'OK' })];
        } },
        WAWebMsgKey: { default: MsgKey },
        WAWebMediaOpaqueData: { createFromData: (blob, mime) => Promise.resolve({ blob, mime }) },
        WAWebPrepRawMedia: { prepRawMedia: (opaque, options) => ({
            waitForPrep: () => Promise.resolve(),
            sendToChat: (chat, opts) => record('MediaPrep')(opaque, options, chat, opts)
        }) },
        WAWebLinkPreviewChatAction: { getLinkPreview: (url) => Promise.resolve({ data: { canonicalUrl: url } }) },
        WAWebPollsSendPollCreationMsgAction: { sendPollCreation: record('SendPoll') },
        WAWebUpdateUnreadChatAction: { sendSeen: record('Seen'), markUnread: record('MarkUnread') },
        WAWebDeleteChatAction: { sendDelete: record('DeleteChat') },
        WAWebChatClearAction: { sendClear: record('ClearChat') },
        WAWebGroupCreateJob: { createGroup: (...args) => {
            calls.push({ binding: 'CreateGroup', args });
            return Promise.resolve({ wid: wid('120363000000000009@g.us') });
        } },
        WAWebModifyParticipantsGroupAction: {
            addParticipants: record('AddParticipants'), removeParticipants: record('RemoveParticipants'),
            promoteParticipants: record('PromoteParticipants'), demoteParticipants: record('DemoteParticipants')
        },
        WAWebExitGroupAction: { sendExitGroup: record('LeaveGroup') },
        WAWebGroupInviteJob: {
            queryGroupInviteCode: () => Promise.resolve({ code: 'CODE1' }),
            resetGroupInviteCode: () => Promise.resolve({ code: 'CODE2' }),
            joinGroupViaInvite: (code) => Promise.resolve({ gid: wid('120363000000000007@g.us'), code })
        },
        WAWebSocketModel: { Socket: socket },
        WAWebStreamModel: { Stream: stream },
        WAWebConnModel: { Conn: { pushname: 'Simulador', battery: 87, plugged: false } },
        WAWebUserPrefsMeUser: { getMaybeMeUser: () => me },
        WAWebQueryExistsJob: { queryWidExists: (w) => Promise.resolve(w.user.endsWith('0000') ? null : { wid: w }) },
        WAWebAltDeviceLinkingApi: { startAltLinkingFlow: (digits) => {
            calls.push({ binding: 'PairingCode', args: [digits] });
            return Promise.resolve('ABCD-1234');
        } },
        WAWebSetPushnameConnAction: { setPushname: record('SetPushname') },
        WAWebContactStatusBridge: {
            getStatus: (w) => Promise.resolve({ status: w._serialized === ME ? 'Disponível' : 'Trabalhando' }),
            setMyStatus: record('SetStatus')
        },
        WAWebBuildConstants: { VERSION_STR: '2.3000.1' }
    };
    return {
        modules, calls, socket, stream,
        logOut() {
            me = null;
        }
    };
}

// Timers the test advances by hand.
function fakeTimers() {
    let next = 1;
    const timers = new Map();
    return {
        setInterval: (fn, ms) => {
            timers.set(next, { fn, ms, repeat: true });
            return next++;
        },
        setTimeout: (fn, ms) => {
            timers.set(next, { fn, ms, repeat: false });
            return next++;
        },
        clearInterval: (id) => timers.delete(id),
        clearTimeout: (id) => timers.delete(id),
        // Runs every timer once (one-shot ones are then gone).
        runAll() {
            for (const [id, t] of [...timers]) {
                if (!t.repeat)
                    timers.delete(id);
                t.fn();
            }
        },
        intervals: () => [...timers.values()].filter((t) => t.repeat).map((t) => t.ms)
    };
}

// A window whose module system is of one generation: 'meta' (require/__d by name) or
// 'webpack' (the chunk array over numbered modules).
export function fakeWindow(modules, generation = 'meta') {
    const lines = [];
    const timers = fakeTimers();
    const win = {
        console: { log: (line) => lines.push(line) },
        navigator: { language: 'pt-BR' },
        atob: (b) => Buffer.from(b, 'base64').toString('latin1'),
        Blob,
        setInterval: timers.setInterval,
        setTimeout: timers.setTimeout,
        clearInterval: timers.clearInterval,
        clearTimeout: timers.clearTimeout,
        document: { getElementsByTagName: () => [] }
    };
    const required = [];
    if (generation === 'meta') {
        win.__d = () => {};
        win.require = (name) => {
            required.push(name);
            if (!(name in modules))
                throw new Error('Requiring unknown module "' + name + '"');
            return modules[name];
        };
    } else {
        const list = Object.values(modules);
        const req = (id) => {
            required.push(id);
            return list[Number(id)];
        };
        req.m = Object.fromEntries(list.map((_, i) => [String(i), () => {}]));
        const chunks = [];
        chunks.push = (chunk) => {
            chunk[2](req);
            return Array.prototype.push.call(chunks, chunk);
        };
        win.webpackChunkwhatsapp_web_client = chunks;
    }
    return { win, lines, timers, required };
}

// Every answer line as {name, result}, with the inner JSON read where it is JSON.
export function answers(lines) {
    return lines.map((line) => {
        const outer = JSON.parse(line);
        let inner;
        try {
            inner = JSON.parse(outer.result);
        } catch {
            inner = undefined;
        }
        return { name: outer.name, text: outer.result, inner };
    });
}

// Lets pending promise callbacks run.
export function settle() {
    return new Promise((resolve) => setImmediate(resolve));
}
