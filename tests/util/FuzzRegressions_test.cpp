/*
 * Feeds the inputs kept for each fuzzer back through that fuzzer's own check function, so a fault
 * found once stays covered by the ordinary test run. A check returns null for a good input, or a
 * text that names the fault.
 */
#include "../../fuzz/util/CsvImportCheck.h"
#include "../../fuzz/util/EscapeScriptCheck.h"
#include "../../fuzz/util/FormatJsonCheck.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Replays every input kept for a fuzzer (seeds and the crashes it found) through its check.
void replay(const QString &fuzzer, const char *(*check)(const uint8_t *, size_t))
{
    const QDir dir(QStringLiteral(RZ_SOURCE_DIR "/fuzz/regressions/") + fuzzer);
    const QStringList names = dir.entryList(QDir::Files);
    // A missing folder lists as empty too, so without this a wrong path would pass with nothing
    // replayed.
    EXPECT_FALSE(names.isEmpty()) << "no inputs kept in " << dir.path().toStdString();
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const char *fault =
            check(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        // EXPECT goes on to the remaining inputs after a fault.
        EXPECT_EQ(fault, nullptr) << name.toStdString() << ": " << (fault ? fault : "");
    }
}
} // namespace

TEST(FuzzRegressions, CsvImport)
{
    replay("csv_fuzz", checkCsvImport);
}

TEST(FuzzRegressions, FormatJsonText)
{
    replay("formatjson_fuzz", checkFormatJson);
}

TEST(FuzzRegressions, EscapeScriptText)
{
    replay("escape_fuzz", checkEscapeScriptText);
}
