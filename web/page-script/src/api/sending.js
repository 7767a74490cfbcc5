// WAPI sending: text, files, link previews, places, contact cards, polls, and the button and
// list messages the page no longer sends as such (they go as text the phone can read).
import { BadArgument, chatIdOf, digitsOf } from '../ids.js';
import { chatForSending, checkSendResult, modelById } from '../models.js';
import { baseName, blobOf, parseFileData, sendsAsDocument } from '../media.js';
import { newOutgoingMessage } from '../outgoing.js';

function textOf(value) {
    return value === undefined || value === null ? '' : String(value);
}

function buttonText(button) {
    if (button === null || typeof button !== 'object')
        return textOf(button);
    const display = button.buttonText && button.buttonText.displayText;
    return textOf(button.text || display || button.title || button.body || button.id);
}

function rowText(row) {
    if (row === null || typeof row !== 'object')
        return textOf(row);
    return textOf(row.title) + (row.description ? ' - ' + textOf(row.description) : '');
}

function listOf(value, what) {
    if (!Array.isArray(value))
        throw new BadArgument(what + ' must be a list');
    return value;
}

// Lines of a button message: title, one line per button, footer.
export function buttonsAsText(title, buttons, footer) {
    const lines = [textOf(title), ''];
    listOf(buttons, 'buttons').forEach((b, i) => lines.push((i + 1) + '. ' + buttonText(b)));
    if (textOf(footer))
        lines.push('', textOf(footer));
    return lines.join('\n');
}

// Lines of a list message: both titles, the button's title, each section with its rows.
export function optionsAsText(title1, title2, buttonTitle, sections) {
    const lines = [textOf(title1)];
    if (textOf(title2))
        lines.push(textOf(title2));
    if (textOf(buttonTitle))
        lines.push('', textOf(buttonTitle) + ':');
    let n = 0;
    listOf(sections, 'options').forEach((section) => {
        const rows = section && Array.isArray(section.rows) ? section.rows : null;
        if (section && section.title && rows)
            lines.push('', textOf(section.title));
        (rows || [section]).forEach((row) => {
            n += 1;
            lines.push(n + '. ' + rowText(row));
        });
    });
    return lines.join('\n');
}

// The names and the count of choices of a poll, from ["a","b"] or {options:[...]}.
export function pollOf(survey) {
    const options = Array.isArray(survey) ? survey : survey && survey.options;
    const names = listOf(options, 'poll options').map((o) =>
        textOf(o && typeof o === 'object' ? o.name || o.title : o).trim()).filter(Boolean);
    if (names.length < 2)
        throw new BadArgument('a poll needs at least two options');
    const selectable = survey && !Array.isArray(survey) && Number(survey.selectableCount);
    return { names, selectable: selectable > 0 ? Math.min(selectable, names.length) : 1 };
}

function coordinate(value, limit, what) {
    const n = Number(String(value).trim().replace(',', '.'));
    if (!Number.isFinite(n) || Math.abs(n) > limit)
        throw new BadArgument(what + ' is not a coordinate: ' + JSON.stringify(value));
    return n;
}

export function vcardOf(name, id) {
    const digits = digitsOf(id);
    const fn = textOf(name).replace(/[\r\n]+/g, ' ') || '+' + digits;
    return ['BEGIN:VCARD', 'VERSION:3.0', 'FN:' + fn,
        'TEL;type=CELL;type=VOICE;waid=' + digits + ':+' + digits, 'END:VCARD'].join('\n');
}

export function sending(ctx) {
    const { bindings, win } = ctx;

    async function sendText(id, text, options) {
        const chat = await chatForSending(bindings, id);
        const result = await bindings.get('SendText')(chat, text, options || {});
        return checkSendResult(result) !== undefined;
    }

    async function sendPrepared(id, fields) {
        const chat = await chatForSending(bindings, id);
        const message = await newOutgoingMessage(bindings, chat, fields);
        const sent = bindings.get('SendMessage')(chat, message);
        const results = Array.isArray(sent) ? await Promise.all(sent) : await sent;
        checkSendResult(results);
        return true;
    }

    return {
        sendMessageToID(id, text) {
            return sendText(id, textOf(text));
        },
        async sendImage(data, id, filename, caption) {
            const name = baseName(filename);
            const file = parseFileData(data, name);
            const chat = await chatForSending(bindings, id);
            const opaque = await bindings.get('OpaqueData')(blobOf(win, file), file.mimetype);
            const asDocument = sendsAsDocument(file.mimetype);
            const prep = bindings.get('MediaPrep')(opaque, { asDocument, filename: name });
            if (prep && typeof prep.waitForPrep === 'function')
                await prep.waitForPrep();
            if (!prep || typeof prep.sendToChat !== 'function')
                throw new BadArgument('the page did not prepare the file');
            const result = await prep.sendToChat(chat, { caption: textOf(caption), filename: name });
            checkSendResult(result);
            return true;
        },
        async sendLinkWithAutoPreview(id, link, text) {
            const url = textOf(link).trim();
            if (!/^https?:\/\/\S+$/i.test(url))
                throw new BadArgument('not a link: ' + JSON.stringify(textOf(link)));
            const body = textOf(text).includes(url) ? textOf(text)
                : (textOf(text) ? textOf(text) + '\n' : '') + url;
            // A link whose preview cannot be had goes without one, as the page sends it too.
            const answer = await Promise.resolve(bindings.get('LinkPreview')(url)).catch(() => null);
            const preview = answer && answer.data ? answer.data : answer;
            return sendText(id, body, preview ? { linkPreview: preview } : {});
        },
        sendLocation(id, place) {
            const p = place || {};
            const lat = coordinate(p.lat, 90, 'latitude');
            const lng = coordinate(p.lng, 180, 'longitude');
            const loc = [textOf(p.name), textOf(p.address)].filter(Boolean).join('\n');
            return sendPrepared(id, { type: 'location', lat, lng, loc });
        },
        sendContact(destination, contactId) {
            const id = chatIdOf(contactId);
            const contact = modelById(bindings.get('Contact'), id);
            const name = contact ? textOf(contact.name || contact.pushname) : '';
            return sendPrepared(destination, {
                type: 'vcard',
                body: vcardOf(name, id),
                vcardFormattedName: name || '+' + digitsOf(id)
            });
        },
        sendButtons(id, title, buttons, footer) {
            return sendText(id, buttonsAsText(title, buttons, footer));
        },
        sendOptions(id, title1, unused, title2, buttonTitle, options) {
            return sendText(id, optionsAsText(title1, title2, buttonTitle, options));
        },
        async sendPool(groupId, title, survey) {
            const name = textOf(title).trim();
            if (!name)
                throw new BadArgument('a poll needs a title');
            const poll = pollOf(survey);
            const chat = await chatForSending(bindings, groupId);
            const result = await bindings.get('SendPoll')({
                chat,
                poll: {
                    name,
                    options: poll.names.map((n, i) => ({ name: n, localId: i })),
                    selectableOptionsCount: poll.selectable
                }
            });
            checkSendResult(result);
            return true;
        }
    };
}
