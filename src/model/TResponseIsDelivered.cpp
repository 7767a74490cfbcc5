/*
 * Builds the delivery answer wholly through the inherited string mapping.
 */
#include "model/TResponseIsDelivered.h"

TResponseIsDelivered::TResponseIsDelivered() = default;

TResponseIsDelivered::TResponseIsDelivered(const QString &text)
{
    construct(text);
}
