// Chat and user ids as the gateway writes them ("5511...@c.us", "1203...@g.us",
// "...@broadcast") and as the page holds them (wid objects with _serialized).
const ID_PATTERN = /^[0-9A-Za-z._-]{1,64}@(c\.us|g\.us|broadcast|lid|newsletter)$/;

export class BadArgument extends Error {
    constructor(text) {
        super(text);
        this.name = 'BadArgument';
    }
}

// The id text of a page wid, a message key's remote, or a plain text.
export function serialized(wid) {
    if (wid === undefined || wid === null)
        return '';
    if (typeof wid === 'string')
        return wid;
    if (typeof wid._serialized === 'string')
        return wid._serialized;
    if (wid.user !== undefined && wid.server !== undefined)
        return wid.user + '@' + wid.server;
    return String(wid);
}

// A gateway id: digits alone are a person.
export function chatIdOf(text) {
    const id = String(text === undefined || text === null ? '' : text).trim();
    const full = id.indexOf('@') < 0 ? id.replace(/^\+/, '') + '@c.us' : id;
    if (!ID_PATTERN.test(full))
        throw new BadArgument('not a chat id: ' + JSON.stringify(String(text)));
    return full;
}

// A list of ids in one text, separated by commas (the gateway's participant lists), or an array.
export function chatIdsOf(value) {
    const parts = Array.isArray(value) ? value : String(value === undefined ? '' : value).split(',');
    const ids = parts.map((p) => String(p).trim()).filter((p) => p.length > 0).map(chatIdOf);
    if (ids.length === 0)
        throw new BadArgument('no participant given');
    return ids;
}

export function digitsOf(id) {
    return serialized(id).split('@')[0].replace(/\D/g, '');
}

export function isGroupId(id) {
    return serialized(id).endsWith('@g.us');
}

// The page's own wid for an id text.
export function widOf(bindings, id) {
    return bindings.get('WidFactory')(chatIdOf(id));
}
