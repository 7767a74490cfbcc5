// The page's models as the gateway's response classes read them: contacts, chats with their
// messages, senders, group metadata. Only plain JSON leaves here.
import { digitsOf, serialized } from './ids.js';
import { groupMetadataOf, isGroupChat, messagesOf, modelById, modelsOf } from './models.js';

function text(value) {
    return value === undefined || value === null ? '' : String(value);
}

function number(value) {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
}

function flag(value) {
    return !!value;
}

function labels(value) {
    return Array.isArray(value) ? value.map(String) : [];
}

function thumbObject(bindings, id) {
    let thumb;
    if (bindings.has('ProfilePicThumb'))
        thumb = modelById(bindings.get('ProfilePicThumb'), id);
    return {
        eurl: text(thumb && thumb.eurl),
        id,
        img: text(thumb && thumb.img),
        imgFull: text(thumb && thumb.imgFull),
        tag: text(thumb && thumb.tag)
    };
}

function contactModel(bindings, id) {
    return bindings.has('Contact') ? modelById(bindings.get('Contact'), id) : undefined;
}

function formattedName(contact, id) {
    if (contact && contact.formattedName)
        return String(contact.formattedName);
    if (contact && (contact.name || contact.pushname))
        return String(contact.name || contact.pushname);
    return id.endsWith('@c.us') ? '+' + digitsOf(id) : id;
}

export function contactJson(bindings, idOrModel, me) {
    const id = typeof idOrModel === 'string' ? idOrModel : serialized(idOrModel.id);
    const c = typeof idOrModel === 'string' ? contactModel(bindings, id) : idOrModel;
    const thumb = thumbObject(bindings, id);
    return {
        id,
        name: text(c && c.name),
        pushname: text(c && c.pushname),
        formattedName: formattedName(c, id),
        type: text(c && c.type) || 'in',
        verifiedName: text(c && c.verifiedName),
        isMe: c && c.isMe !== undefined ? flag(c.isMe) : id === me,
        isMyContact: flag(c && c.isMyContact),
        isPSA: flag(c && c.isPSA),
        isUser: c && c.isUser !== undefined ? flag(c.isUser) : id.endsWith('@c.us'),
        isWAContact: c && c.isWAContact !== undefined ? flag(c.isWAContact) : true,
        statusMute: flag(c && c.statusMute),
        sectionHeader: text(c && c.sectionHeader),
        labels: labels(c && c.labels),
        msgs: '',
        profilePicThumb: thumb.img,
        profilePicThumbObj: thumb
    };
}

export function senderJson(bindings, id, fromMe, me) {
    const c = contactJson(bindings, id, me);
    const model = contactModel(bindings, id);
    return {
        id,
        name: c.name,
        pushname: c.pushname,
        formattedName: c.formattedName,
        verifiedName: c.verifiedName,
        type: c.type,
        fromMe: flag(fromMe),
        isBusiness: flag(model && model.isBusiness),
        isEnterprise: flag(model && model.isEnterprise),
        isMyContact: c.isMyContact,
        isPSA: c.isPSA,
        isUser: c.isUser,
        isWAContact: c.isWAContact,
        statusMute: c.statusMute,
        labels: c.labels,
        profilePicThumb: c.profilePicThumb,
        profilePicThumbObj: c.profilePicThumbObj
    };
}

// The message key of the page ({fromMe, remote, id, _serialized}) or a text id.
function keyOf(msg) {
    const key = msg.id || {};
    if (typeof key === 'string')
        return { fromMe: flag(msg.fromMe), remote: serialized(msg.from), id: key, _serialized: key };
    return {
        fromMe: flag(key.fromMe),
        remote: serialized(key.remote),
        id: text(key.id),
        _serialized: text(key._serialized) ||
            (key.fromMe ? 'true_' : 'false_') + serialized(key.remote) + '_' + text(key.id)
    };
}

const MEDIA_TYPES = ['image', 'video', 'audio', 'ptt', 'document', 'sticker'];

function mediaDataJson(msg) {
    const m = msg.mediaData || {};
    const preview = m.preview && typeof m.preview === 'object' ? m.preview : {};
    return {
        type: text(m.type || (MEDIA_TYPES.includes(msg.type) ? msg.type : '')),
        mediaStage: text(m.mediaStage),
        size: number(m.size !== undefined ? m.size : msg.size),
        filehash: text(m.filehash || msg.filehash),
        mimetype: text(m.mimetype || msg.mimetype),
        mediaBlob: '',
        fullHeight: number(m.fullHeight),
        fullWidth: number(m.fullWidth),
        aspectRatio: number(m.aspectRatio),
        animationDuration: number(m.animationDuration),
        animatedAsNewMsg: flag(m.animatedAsNewMsg),
        _swStreamingSupported: flag(m._swStreamingSupported),
        _listeningToSwSupport: flag(m._listeningToSwSupport),
        preview: { _retainCount: 0, _inAutoreleasePool: false, released: false,
            body: text(preview.body), _b64: text(preview._b64) }
    };
}

export function messageJson(bindings, msg, chatId, me) {
    const key = keyOf(msg);
    const fromMe = key.fromMe;
    const isGroup = chatId.endsWith('@g.us');
    const senderId = fromMe ? me : serialized(msg.author) || (isGroup ? '' : chatId) ||
        serialized(msg.from);
    const sender = senderJson(bindings, senderId, fromMe, me);
    const isMedia = MEDIA_TYPES.includes(msg.type);
    const body = msg.type === 'chat' || msg.type === undefined ? text(msg.body)
        : text(msg.caption !== undefined ? msg.caption : msg.body);
    return {
        id: key._serialized,
        body,
        content: body,
        type: text(msg.type || 'chat'),
        subType: text(msg.subtype),
        t: number(msg.t),
        timestamp: number(msg.t),
        notifyName: text(msg.notifyName) || sender.pushname,
        from: fromMe ? me : serialized(msg.from) || chatId,
        to: fromMe ? serialized(msg.to) || chatId : serialized(msg.to) || me,
        self: fromMe ? 'out' : 'in',
        fromMe,
        author: serialized(msg.author),
        ack: number(msg.ack),
        invis: flag(msg.invis),
        isNewMsg: flag(msg.isNewMsg),
        star: flag(msg.star),
        recvFresh: flag(msg.recvFresh),
        broadcast: flag(msg.broadcast) || chatId.endsWith('@broadcast'),
        isForwarded: flag(msg.isForwarded),
        mentionedJidList: Array.isArray(msg.mentionedJidList)
            ? msg.mentionedJidList.map(serialized) : [],
        labels: labels(msg.labels),
        buttons: [],
        lat: number(msg.lat),
        lng: number(msg.lng),
        Caption: text(msg.caption),
        filename: text(msg.filename),
        mimetype: text(msg.mimetype),
        filehash: text(msg.filehash),
        uploadhash: text(msg.encFilehash),
        Size: number(msg.size),
        mediaKey: text(msg.mediaKey),
        mediaKeyTimestamp: number(msg.mediaKeyTimestamp),
        directPath: text(msg.directPath),
        deprecatedMms3Url: text(msg.deprecatedMms3Url),
        pageCount: number(msg.pageCount),
        isGroupMsg: isGroup,
        isMMS: isMedia,
        isMedia,
        isNotification: flag(msg.isNotification),
        isPSA: flag(msg.isPSA),
        chatId,
        quotedMsgObj: '',
        profilePicThumb: sender.profilePicThumb,
        sender,
        // Dropped again by the gateway from chat lists; carried for the answers that keep them.
        chat: { id: chatId },
        mediaData: mediaDataJson(msg)
    };
}

export function groupMetadataJson(bindings, chat) {
    const g = groupMetadataOf(bindings, chat);
    const participant = (p) => ({
        id: serialized(p.id),
        isAdmin: flag(p.isAdmin),
        isSuperAdmin: flag(p.isSuperAdmin)
    });
    return {
        id: serialized(g.id || chat.id),
        owner: serialized(g.owner),
        creation: number(g.creation),
        desc: text(g.desc),
        descId: text(g.descId),
        descOwner: serialized(g.descOwner),
        descTime: number(g.descTime),
        restrict: flag(g.restrict),
        participants: modelsOfParticipants(g.participants).map(participant),
        pendingParticipants: modelsOfParticipants(g.pendingParticipants).map(participant)
    };
}

function modelsOfParticipants(value) {
    return Array.isArray(value) ? value : modelsOf(value);
}

function chatKind(chat, id) {
    if (chat.kind)
        return String(chat.kind);
    if (isGroupChat(chat))
        return 'group';
    return id.endsWith('@broadcast') ? 'broadcast' : 'chat';
}

function lastReceivedKey(chat) {
    const last = messagesOf(chat).filter((m) => !keyOf(m).fromMe).slice(-1)[0];
    if (!last)
        return {};
    const key = keyOf(last);
    return { _serialized: key._serialized, fromMe: false, id: key.id, remote: key.remote };
}

// A chat as the chat lists carry it; messages only when asked for.
export function chatJson(bindings, chat, messages, me) {
    const id = serialized(chat.id);
    const isGroup = isGroupChat(chat);
    const json = {
        id,
        kind: chatKind(chat, id),
        isGroup,
        name: text(chat.name || chat.formattedTitle) || contactJson(bindings, id, me).formattedName,
        t: number(chat.t),
        unreadCount: number(chat.unreadCount),
        archive: flag(chat.archive),
        isReadOnly: flag(chat.isReadOnly),
        pin: number(chat.pin),
        modifyTag: number(chat.modifyTag),
        muteExpiration: number(chat.muteExpiration),
        notSpam: chat.notSpam === undefined ? true : flag(chat.notSpam),
        pendingMsgs: flag(chat.pendingMsgs),
        isAnnounceGrpRestrict: flag(chat.isAnnounceGrpRestrict),
        lastReceivedKey: lastReceivedKey(chat),
        contact: contactJson(bindings, id, me)
    };
    if (isGroup)
        json.groupMetadata = groupMetadataJson(bindings, chat);
    if (messages)
        json.messages = messages.map((m) => messageJson(bindings, m, id, me));
    return json;
}

// The messages of a chat not yet read: the page counts them, newest last.
export function unreadMessagesOf(chat) {
    const count = number(chat.unreadCount);
    if (count <= 0)
        return [];
    return messagesOf(chat).filter((m) => !keyOf(m).fromMe).slice(-count);
}

export { keyOf };
