#include "rest/http/RestRequest.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// An upload small enough to stay in memory is saved for the owner only, like a spooled one,
// whatever the umask, and never through a link planted at its place.
TEST(RestParamSave, AnUploadInMemoryIsSavedForTheOwnerOnly)
{
    QTemporaryDir dir;
    for (const mode_t mask : {mode_t(022), mode_t(000)}) {
        RestParam upload;
        upload.value = "conteúdo do anexo";
        const std::string dest = dir.filePath("anexo-" + QString::number(mask)).toStdString();
        const mode_t old = ::umask(mask);
        upload.saveTo(dest);
        ::umask(old);
        struct stat st;
        ASSERT_EQ(::stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << mask;
        std::ifstream in(dest, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), upload.value);
    }
    const std::string victim = dir.filePath("alvo").toStdString();
    std::ofstream(victim) << "intacto";
    const std::string planted = dir.filePath("link").toStdString();
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    RestParam upload;
    upload.value = "sobrescrito";
    EXPECT_THROW(upload.saveTo(planted), std::runtime_error);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "intacto");
}
