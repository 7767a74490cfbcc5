// Reading the page's collections and models, whatever their generation calls things.
import { BadArgument, chatIdOf, serialized, widOf } from './ids.js';

export function modelsOf(collection) {
    if (!collection)
        return [];
    if (typeof collection.getModelsArray === 'function')
        return collection.getModelsArray();
    if (Array.isArray(collection.models))
        return collection.models;
    if (Array.isArray(collection._models))
        return collection._models;
    return [];
}

// A model by id text; the page's get() takes wids or their text depending on its generation.
export function modelById(collection, id) {
    if (!collection || typeof collection.get !== 'function')
        return undefined;
    const found = collection.get(id);
    if (found)
        return found;
    return modelsOf(collection).find((m) => serialized(m.id) === id);
}

export function chatById(bindings, id) {
    return modelById(bindings.get('Chat'), chatIdOf(id));
}

// The chat of an id, opened as a first message would open it.
export async function chatForSending(bindings, id) {
    const known = chatById(bindings, id);
    if (known)
        return known;
    const found = await bindings.get('FindChat')(widOf(bindings, id));
    const chat = found && found.chat ? found.chat : found;
    if (!chat)
        throw new BadArgument('no chat for ' + chatIdOf(id));
    return chat;
}

export function existingChat(bindings, id) {
    const chat = chatById(bindings, id);
    if (!chat)
        throw new BadArgument('chat ' + chatIdOf(id) + ' not found');
    return chat;
}

export function groupChat(bindings, id) {
    const chat = existingChat(bindings, id);
    if (!isGroupChat(chat))
        throw new BadArgument(chatIdOf(id) + ' is not a group');
    return chat;
}

export function isGroupChat(chat) {
    if (typeof chat.isGroup === 'boolean')
        return chat.isGroup;
    return serialized(chat.id).endsWith('@g.us');
}

// The group's metadata model: on the chat, or in its own collection.
export function groupMetadataOf(bindings, chat) {
    if (chat.groupMetadata)
        return chat.groupMetadata;
    const metadata = modelById(bindings.get('GroupMetadata'), serialized(chat.id));
    if (!metadata)
        throw new BadArgument(serialized(chat.id) + ' has no group data');
    return metadata;
}

export function participantsOf(metadata) {
    return modelsOf(metadata.participants).concat(
        Array.isArray(metadata.participants) ? metadata.participants : []);
}

export function messagesOf(chat) {
    return modelsOf(chat.msgs);
}

// The id text of the account, or '' when no one is logged in.
export function myId(bindings) {
    const me = bindings.get('MeUser')();
    return me ? serialized(me) : '';
}

export class Refused extends Error {
    constructor(status) {
        super('refused by WhatsApp (' + status + '): message not sent');
        this.name = 'Refused';
        this.status = status;
    }
}

// WhatsApp answers some actions with a result object rather than a rejection.
export function checkSendResult(result) {
    const outcome = Array.isArray(result) ? result[result.length - 1] : result;
    const status = outcome && typeof outcome === 'object' ? outcome.messageSendResult : undefined;
    if (status !== undefined && status !== 'OK')
        throw new Refused(status);
    return result;
}
