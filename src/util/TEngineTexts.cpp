#include "util/TEngineTexts.h"

#include "util/TTranslatorInject.h"

#include <mutex>

namespace {
struct Current
{
    std::mutex mutex;
    std::shared_ptr<const TEngineTexts::Table> table = TTranslatorInject::tableFor(TL_Portugues_BR);
};

Current &current()
{
    static Current instance;
    return instance;
}
} // namespace

std::shared_ptr<const TEngineTexts::Table> TEngineTexts::snapshot()
{
    Current &c = current();
    std::lock_guard lock(c.mutex);
    return c.table;
}

QString TEngineTexts::text(TTextKey key)
{
    const auto index = static_cast<std::size_t>(key);
    if (index >= kTextKeyCount)
        return {};
    // The table itself is immutable; only the pointer swap needs the lock.
    return (*snapshot())[index];
}

void TEngineTexts::apply(std::shared_ptr<const Table> table)
{
    if (!table)
        return;
    Current &c = current();
    std::lock_guard lock(c.mutex);
    c.table.swap(table);
    // The old table is released after the lock, by table's destructor.
}
