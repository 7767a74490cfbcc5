/*
 * Builds the address book through the inherited list, adding no mapping of its own.
 */
#include "model/TRetornoAllContacts.h"

TRetornoAllContacts::TRetornoAllContacts() = default;

TRetornoAllContacts::TRetornoAllContacts(const QString &text)
{
    construct(text);
}

TRetornoAllContacts::~TRetornoAllContacts() = default;
