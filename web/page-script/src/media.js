// Files the gateway hands over as Base64 (a data URI, or bare Base64 with a file name).
import { BadArgument } from './ids.js';

const MIME_BY_EXTENSION = {
    png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif',
    webp: 'image/webp', bmp: 'image/bmp', mp4: 'video/mp4', '3gp': 'video/3gpp',
    mov: 'video/quicktime', mp3: 'audio/mpeg', ogg: 'audio/ogg', opus: 'audio/ogg',
    m4a: 'audio/mp4', wav: 'audio/wav', pdf: 'application/pdf', txt: 'text/plain',
    csv: 'text/csv', zip: 'application/zip', doc: 'application/msword',
    docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    xls: 'application/vnd.ms-excel',
    xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    ppt: 'application/vnd.ms-powerpoint',
    pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation'
};

export function mimeOfName(filename) {
    const match = /\.([0-9A-Za-z]+)$/.exec(String(filename || ''));
    const known = match ? MIME_BY_EXTENSION[match[1].toLowerCase()] : undefined;
    return known || 'application/octet-stream';
}

// {mimetype, base64} from a data URI or bare Base64.
export function parseFileData(data, filename) {
    const textData = String(data === undefined || data === null ? '' : data).trim();
    const uri = /^data:([^;,]*)(;[^,]*)?,(.*)$/s.exec(textData);
    const base64 = (uri ? uri[3] : textData).replace(/\s+/g, '');
    if (uri && !/;base64/i.test(uri[2] || ''))
        throw new BadArgument('the file is not Base64 data');
    if (base64.length === 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(base64))
        throw new BadArgument('the file is not Base64 data');
    const mimetype = uri && uri[1] ? uri[1].toLowerCase() : mimeOfName(filename);
    return { mimetype, base64 };
}

export function blobOf(win, file) {
    const binary = win.atob(file.base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++)
        bytes[i] = binary.charCodeAt(i);
    return new win.Blob([bytes], { type: file.mimetype });
}

// Pictures and videos go as media with a caption, everything else as a document.
export function sendsAsDocument(mimetype) {
    return !/^(image\/(png|jpeg|gif|webp)|video\/(mp4|3gpp))$/.test(mimetype);
}

// The last component of a path written with either separator.
export function baseName(filename) {
    return String(filename || '').split(/[\\/]/).pop().trim();
}
