// WAPI queries: the account's contacts, chats, groups and state, answered on the console.
import { BadArgument, chatIdOf, serialized, widOf } from '../ids.js';
import { isGroupChat, modelsOf, myId } from '../models.js';
import { chatJson, contactJson, keyOf, unreadMessagesOf } from '../serialize.js';
import { connectionOf } from '../connection.js';

export function queries(ctx) {
    const { bindings, answers } = ctx;

    function unreadChats() {
        const me = myId(bindings);
        return modelsOf(bindings.get('Chat'))
            .map((chat) => ({ chat, unread: unreadMessagesOf(chat) }))
            .filter((entry) => entry.unread.length > 0)
            .map((entry) => {
                entry.unread.forEach((m) => ctx.reported.add(keyOf(m)._serialized));
                return chatJson(bindings, entry.chat, entry.unread, me);
            });
    }

    // The contact's picture as the page shows it, read back as a PNG data URI. The page has
    // loaded it already; nothing is fetched for it.
    function pictureDataUri(url) {
        const doc = ctx.win.document;
        const image = doc && Array.from(doc.getElementsByTagName('img'))
            .find((img) => img.src === url && img.complete && img.naturalWidth > 0);
        if (!image)
            throw new BadArgument('the page shows no picture at ' + url);
        const canvas = doc.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        canvas.getContext('2d').drawImage(image, 0, 0);
        return canvas.toDataURL('image/png');
    }

    async function exists(number) {
        const id = chatIdOf(number);
        const found = await bindings.get('QueryExists')(widOf(bindings, id));
        return { id, valid: !!(found && (found.wid || found.jid || found === true)) };
    }

    return {
        getAllContacts() {
            const me = myId(bindings);
            const contacts = modelsOf(bindings.get('Contact'))
                .filter((c) => serialized(c.id).endsWith('@c.us') && c.isMyContact)
                .map((c) => contactJson(bindings, c, me));
            answers.answer('getAllContacts', contacts);
            return contacts.length;
        },
        getAllGroups() {
            const groups = modelsOf(bindings.get('Chat')).filter(isGroupChat).map((chat) => ({
                id: serialized(chat.id),
                subject: String(chat.name || chat.formattedTitle || '')
            }));
            answers.answer('getAllGroups', groups);
            return groups.length;
        },
        getAllChats() {
            const me = myId(bindings);
            const chats = modelsOf(bindings.get('Chat')).map((c) => chatJson(bindings, c, null, me));
            answers.answer('getAllChats', chats);
            return chats.length;
        },
        // Every chat with unread incoming messages, with those messages; the three flags of
        // the gateway's template change nothing here.
        getUnreadMessages() {
            const chats = unreadChats();
            answers.answer('getUnreadMessages', chats);
            return chats.length;
        },
        getBatteryLevel() {
            const conn = bindings.get('Conn');
            if (conn.battery === undefined || conn.battery === null)
                throw new BadArgument('the page does not know the phone battery');
            answers.answer('getBatteryLevel', String(conn.battery));
            return conn.battery;
        },
        // The chat of the newest message of ours the other side has received.
        getDelivered() {
            const delivered = modelsOf(bindings.get('Msg'))
                .filter((m) => keyOf(m).fromMe && Number(m.ack) >= 2)
                .sort((a, b) => Number(a.t) - Number(b.t))
                .slice(-1)[0];
            const chat = delivered ? keyOf(delivered).remote || serialized(delivered.to) : '';
            answers.answer('getIsDelivered', chat);
            return chat;
        },
        isConnected() {
            const connected = connectionOf(bindings).connected;
            answers.answer('GetCheckIsConnected', connected);
            return connected;
        },
        // The monitor's periodic question; a lost login found here is reported at once.
        isLoggedIn() {
            const loggedIn = connectionOf(bindings).loggedIn;
            if (ctx.monitor)
                ctx.monitor.check();
            return loggedIn;
        },
        mvffg(url) {
            const dataUri = pictureDataUri(String(url).trim());
            answers.answer('GetProfilePicThumb', dataUri);
            return true;
        },
        // Answered by the gateway's own template through SetConsoleMessage.
        isValidNumber(number) {
            return exists(number).then((r) => ({ result: r.valid, number: String(number) }));
        },
        checkNumberStatus(number) {
            return exists(number).then((r) => {
                answers.answer('NewCheckIsValidNumber', { id: r.id, valid: r.valid });
                return r.valid;
            });
        },
        getMyNumber() {
            const me = myId(bindings);
            if (!me)
                throw new BadArgument('no account is logged in');
            answers.answer('getMyNumber', me);
            return me;
        }
    };
}
