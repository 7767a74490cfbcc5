#include "app/Variaveis.h"

#include "util/AppFolder.h"

#include <mutex>

namespace {
std::mutex g_mutex;
int g_porta = Variaveis::kPortaPadrao;
QString g_endereco = Variaveis::kEnderecoPadrao;
bool g_usarSsl = false;
QString g_certificado;
QString g_chavePrivada;
QString g_senha;

// Takes a reference so that the copy is made under the lock; a by-value parameter would be copied
// before locking.
template <typename T> T get(const T &value)
{
    std::lock_guard lock(g_mutex);
    return value;
}

template <typename T> void set(T &target, const T &value)
{
    std::lock_guard lock(g_mutex);
    target = value;
}
} // namespace

QString Variaveis::PastaAplicacao()
{
    return AppFolder::PastaAplicacao();
}

int Variaveis::PortaServidor()
{
    return get(g_porta);
}

void Variaveis::setPortaServidor(int port)
{
    set(g_porta, port);
}

QString Variaveis::EnderecoServidor()
{
    return get(g_endereco);
}

void Variaveis::setEnderecoServidor(const QString &address)
{
    set(g_endereco, address);
}

bool Variaveis::UsarSSL()
{
    return get(g_usarSsl);
}

void Variaveis::setUsarSSL(bool on)
{
    set(g_usarSsl, on);
}

QString Variaveis::ArquivoCertificado()
{
    return get(g_certificado);
}

void Variaveis::setArquivoCertificado(const QString &path)
{
    set(g_certificado, path);
}

QString Variaveis::ArquivoChavePrivada()
{
    return get(g_chavePrivada);
}

void Variaveis::setArquivoChavePrivada(const QString &path)
{
    set(g_chavePrivada, path);
}

QString Variaveis::SenhaChavePrivada()
{
    return get(g_senha);
}

void Variaveis::setSenhaChavePrivada(const QString &password)
{
    set(g_senha, password);
}
