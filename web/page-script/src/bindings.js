// The one place that knows WhatsApp Web's inner modules. Every binding has a name (used in
// errors and in the self-check), says what it is in the page, and lists where each page
// generation keeps it: a module name and export for the current page, a test over module
// exports for the older webpack page. A binding is looked up on first use and then kept; a
// binding the page lacks throws a BindingMissing error that names it, and is looked for again
// next time (the page loads some of its modules late).
import { pageGenerations } from './registry.js';

export class BindingMissing extends Error {
    constructor(name, about) {
        super('binding ' + name + ' not found in the page (' + about + ')');
        this.name = 'BindingMissing';
        this.binding = name;
    }
}

// A value named `key` in exports or in their `default`.
function exported(exports, key) {
    if (!exports)
        return undefined;
    if (exports[key] !== undefined)
        return exports[key];
    return exports.default ? exports.default[key] : undefined;
}

// The older page kept every collection in one module; Chat and Msg together identify it.
function collectionIn(key) {
    return (exports) => {
        const holder = exports && exports.Chat && exports.Msg ? exports
            : exports && exports.default && exports.default.Chat && exports.default.Msg
                ? exports.default : null;
        return holder ? holder[key] : undefined;
    };
}

function functionIn(key) {
    return (exports) => {
        const fn = exported(exports, key);
        return typeof fn === 'function' ? fn : undefined;
    };
}

function collection(name, about, metaModule, alsoIn) {
    return {
        name, about, kind: 'object',
        meta: [['WAWebCollections', name], ...(alsoIn ? [[alsoIn, metaModule]] : [])],
        webpack: collectionIn(name)
    };
}

function action(name, about, moduleName, key, webpackKey) {
    return {
        name, about, kind: 'function',
        meta: [[moduleName, key]],
        webpack: functionIn(webpackKey || key)
    };
}

export const BINDINGS = [
    collection('Chat', 'chat collection', 'ChatCollection', 'WAWebChatCollection'),
    collection('Contact', 'contact collection', 'ContactCollection', 'WAWebContactCollection'),
    collection('Msg', 'message collection', 'MsgCollection', 'WAWebMsgCollection'),
    collection('GroupMetadata', 'group metadata collection', 'GroupMetadataCollection',
        'WAWebGroupMetadataCollection'),
    collection('ProfilePicThumb', 'profile picture collection', 'ProfilePicThumbCollection',
        'WAWebProfilePicThumbCollection'),
    collection('Call', 'call collection', 'CallCollection', 'WAWebCallCollection'),
    action('WidFactory', 'chat and user id factory', 'WAWebWidFactory', 'createWid'),
    action('FindChat', 'opens or finds the chat of an id', 'WAWebFindChatAction',
        'findOrCreateLatestChat'),
    action('SendText', 'send-text chat action', 'WAWebSendTextMsgChatAction', 'sendTextMsgToChat'),
    action('SendMessage', 'adds and sends a prepared message (location, contact card)',
        'WAWebSendMsgChatAction', 'addAndSendMsgToChat'),
    {
        name: 'MsgKey', about: 'message key class (new outgoing message ids)', kind: 'class',
        meta: [['WAWebMsgKey', 'default'], ['WAWebMsgKey', 'MsgKey']],
        webpack: (e) => {
            const k = e && (e.default || e);
            return typeof k === 'function' && typeof k.newId === 'function' ? k : undefined;
        }
    },
    action('OpaqueData', 'wraps a file for media preparation', 'WAWebMediaOpaqueData',
        'createFromData'),
    action('MediaPrep', 'media preparation and upload', 'WAWebPrepRawMedia', 'prepRawMedia'),
    action('LinkPreview', 'link preview fetcher', 'WAWebLinkPreviewChatAction', 'getLinkPreview'),
    action('SendPoll', 'poll creation', 'WAWebPollsSendPollCreationMsgAction', 'sendPollCreation'),
    action('Seen', 'marks a chat read', 'WAWebUpdateUnreadChatAction', 'sendSeen'),
    action('MarkUnread', 'marks a chat unread', 'WAWebUpdateUnreadChatAction', 'markUnread'),
    action('DeleteChat', 'deletes a chat', 'WAWebDeleteChatAction', 'sendDelete'),
    action('ClearChat', 'clears the messages of a chat', 'WAWebChatClearAction', 'sendClear'),
    action('CreateGroup', 'group creation job', 'WAWebGroupCreateJob', 'createGroup'),
    action('AddParticipants', 'adds group participants', 'WAWebModifyParticipantsGroupAction',
        'addParticipants'),
    action('RemoveParticipants', 'removes group participants',
        'WAWebModifyParticipantsGroupAction', 'removeParticipants'),
    action('PromoteParticipants', 'makes participants group admins',
        'WAWebModifyParticipantsGroupAction', 'promoteParticipants'),
    action('DemoteParticipants', 'takes admin rights from participants',
        'WAWebModifyParticipantsGroupAction', 'demoteParticipants'),
    action('LeaveGroup', 'leaves a group', 'WAWebExitGroupAction', 'sendExitGroup'),
    action('InviteCode', 'reads a group invite code', 'WAWebGroupInviteJob', 'queryGroupInviteCode'),
    action('RevokeInvite', 'replaces a group invite code', 'WAWebGroupInviteJob',
        'resetGroupInviteCode'),
    action('JoinInvite', 'joins a group through an invite code', 'WAWebGroupInviteJob',
        'joinGroupViaInvite'),
    {
        name: 'Socket', about: 'connection (socket) state model', kind: 'object',
        meta: [['WAWebSocketModel', 'Socket']],
        webpack: (e) => {
            const s = exported(e, 'Socket');
            return s && 'state' in s ? s : undefined;
        }
    },
    {
        name: 'Stream', about: 'stream state model', kind: 'object',
        meta: [['WAWebStreamModel', 'Stream']],
        webpack: (e) => {
            const s = exported(e, 'Stream');
            return s && ('mode' in s || 'displayInfo' in s) ? s : undefined;
        }
    },
    {
        name: 'Conn', about: 'connection model (push name, phone)', kind: 'object',
        meta: [['WAWebConnModel', 'Conn']],
        webpack: (e) => {
            const c = exported(e, 'Conn');
            return c && 'pushname' in c ? c : undefined;
        }
    },
    action('MeUser', "the account's own id", 'WAWebUserPrefsMeUser', 'getMaybeMeUser'),
    action('QueryExists', 'asks whether a number has WhatsApp', 'WAWebQueryExistsJob',
        'queryWidExists'),
    action('PairingCode', 'link with phone number (pairing code)', 'WAWebAltDeviceLinkingApi',
        'startAltLinkingFlow'),
    action('SetPushname', 'sets the profile name', 'WAWebSetPushnameConnAction', 'setPushname'),
    action('GetStatus', 'reads the about text of a contact', 'WAWebContactStatusBridge',
        'getStatus'),
    action('SetStatus', 'sets the own about text', 'WAWebContactStatusBridge', 'setMyStatus'),
    {
        name: 'Version', about: 'the page version', kind: 'value',
        meta: [['WAWebBuildConstants', 'VERSION_STR']],
        webpack: (e) => {
            const v = exported(e, 'VERSION_STR');
            return typeof v === 'string' ? v : undefined;
        }
    }
];

// Looks bindings up on first use through the page's generations, and keeps what it found.
export function createBindings(win, table = BINDINGS) {
    const byName = new Map(table.map((b) => [b.name, b]));
    const cache = new Map();
    const generations = pageGenerations(win);

    function fromMeta(generation, binding) {
        for (const [moduleName, key] of binding.meta) {
            const exports = generation.byName(moduleName);
            const value = exported(exports, key);
            if (usable(binding, value))
                return binding.kind === 'function' ? value.bind(holderOf(exports, key)) : value;
        }
        return undefined;
    }

    function fromTest(generation, binding) {
        const value = generation.byTest(binding.webpack);
        return usable(binding, value) ? value : undefined;
    }

    function find(binding) {
        for (const generation of generations) {
            if (!generation.available())
                continue;
            const value = generation.name === 'meta' ? fromMeta(generation, binding)
                : fromTest(generation, binding);
            if (value !== undefined)
                return { value, generation: generation.name };
        }
        return null;
    }

    function lookup(name) {
        const binding = byName.get(name);
        if (!binding)
            throw new Error('unknown binding ' + name);
        if (cache.has(name))
            return cache.get(name);
        const found = find(binding);
        if (found)
            cache.set(name, found);
        return found;
    }

    return {
        names: () => table.map((b) => b.name),
        // The bound value; throws BindingMissing when the page has none.
        get(name) {
            const found = lookup(name);
            if (!found)
                throw new BindingMissing(name, byName.get(name).about);
            return found.value;
        },
        has(name) {
            return lookup(name) !== null;
        },
        // Which generation served a binding, for the self-check; null when missing.
        generationOf(name) {
            const found = lookup(name);
            return found ? found.generation : null;
        }
    };
}

function usable(binding, value) {
    if (value === undefined || value === null)
        return false;
    if (binding.kind === 'function' || binding.kind === 'class')
        return typeof value === 'function';
    if (binding.kind === 'object')
        return typeof value === 'object' || typeof value === 'function';
    return true;
}

function holderOf(exports, key) {
    return exports && exports[key] !== undefined ? exports : exports.default;
}
