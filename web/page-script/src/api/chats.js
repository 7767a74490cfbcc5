// WAPI chat housekeeping: read marks, deleting and clearing chats.
import { chatIdOf } from '../ids.js';
import { chatById, existingChat } from '../models.js';

export function chats(ctx) {
    const { bindings } = ctx;

    return {
        // A chat the page does not know has nothing to mark read.
        async sendSeen(id) {
            const chat = chatById(bindings, id);
            if (!chat)
                return false;
            await bindings.get('Seen')(chat);
            return true;
        },
        async markUnRead(id) {
            await bindings.get('MarkUnread')(existingChat(bindings, id), true);
            return true;
        },
        async deleteConversation(id) {
            await bindings.get('DeleteChat')(existingChat(bindings, chatIdOf(id)));
            return true;
        },
        async clearChat(id) {
            await bindings.get('ClearChat')(existingChat(bindings, id), false);
            return true;
        }
    };
}
