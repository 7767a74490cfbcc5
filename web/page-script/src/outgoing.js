// A new message of ours, shaped as the page's send action expects its models: a fresh key in
// the chat, the account as sender, now as time.
import { BadArgument } from './ids.js';

export async function newOutgoingMessage(bindings, chat, fields) {
    const MsgKey = bindings.get('MsgKey');
    const me = bindings.get('MeUser')();
    if (!me)
        throw new BadArgument('no account is logged in');
    const id = await MsgKey.newId();
    const key = new MsgKey({ fromMe: true, remote: chat.id, id });
    return Object.assign({
        id: key,
        ack: 0,
        from: me,
        to: chat.id,
        local: true,
        self: 'out',
        t: Math.floor(Date.now() / 1000),
        isNewMsg: true
    }, fields);
}
