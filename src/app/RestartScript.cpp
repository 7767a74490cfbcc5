/*
 * Builds a shell script as raw bytes: the fields become shell variables, then come fixed helper
 * functions, then the steps that use both. The helpers read $marca as a global, so the assignments
 * and definitions must precede the first step. Nothing is run or saved here; the caller gets only
 * the text.
 */
#include "app/RestartScript.h"

QByteArray RestartScript::shellQuote(const QByteArray &text)
{
    QByteArray quoted = text;
    // Closes the quote, adds an escaped one and reopens: a'b becomes 'a'\''b'. Empty text gives
    // '', still one word to the shell.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

namespace {
// Helpers of the script: liveness by number and start time (a zombie counts as gone), the
// processes left of the browser, and a bounded wait.
constexpr char kFunctions[] = R"sh(vivo() {
    resto=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$resto" ] || return 1
    estado=${resto%% *}
    [ "$estado" != Z ] && [ "$estado" != X ] || return 1
    [ -z "$2" ] || [ "$(printf '%s\n' "$resto" | cut -d' ' -f20)" = "$2" ]
}

# Um processo cujo ambiente tem uma entrada que começa com $marca (comparação literal).
marcado() {
    tr '\0' '\n' < "/proc/$1/environ" 2>/dev/null | {
        while IFS= read -r entrada; do
            case $entrada in "$marca"*) exit 0 ;; esac
        done
        exit 1
    }
}

# Os processos vivos que restam dos navegadores: um só grep procura a marca em todos.
navegadores() {
    grep -lzF -e "$marca" /proc/[0-9]*/environ 2>/dev/null | while IFS= read -r arquivo; do
        n=${arquivo#/proc/}
        n=${n%/environ}
        marcado "$n" && vivo "$n" "" && echo "$n"
    done
}

# esperar SEGUNDOS COMANDO...: repete COMANDO até falhar, no máximo SEGUNDOS (de relógio).
esperar() {
    fim=$(( $(date +%s) + $1 ))
    shift
    while "$@" && [ "$(date +%s)" -lt "$fim" ]; do
        sleep 0.1
    done
}

algum_navegador() { [ -n "$(navegadores)" ]; }
)sh";
} // namespace

QByteArray RestartScript::text() const
{
    QByteArray s;
    s += "#!/bin/sh\n";
    s += "# Reinicia o programa depois do logout, com o perfil do navegador vazio.\n";
    s += "pid=" + QByteArray::number(pid) + "\n";
    s += "inicio=" + QByteArray::number(startTime) + "\n";
    s += "marca=" + shellQuote(browserTag) + "\n";
    s += "perfil=" + shellQuote(profileFolder) + "\n";
    s += "programa=" + shellQuote(program) + "\n";
    s += "pasta=" + shellQuote(workingFolder) + "\n";
    s += "saida=" + shellQuote(outputFile) + "\n";
    s += "terminal=" + shellQuote(terminal) + "\n";
    s += "script=" + shellQuote(scriptPath) + "\n";
    // Makes the arguments the script's positional parameters, so "$@" in the start step passes
    // each one on whole, spaces included. The shift inside esperar touches only that function's
    // own parameters.
    s += "set --";
    for (const QByteArray &argument : arguments)
        s += ' ' + shellQuote(argument);
    s += "\n\n";
    s += kFunctions;
    s += "\necho \"$(date '+%F %T') reiniciando o processo $pid\"\n";
    s += "sleep " + QByteArray::number(graceSeconds) + "\n";
    s += "\n# Encerrar o programa (pelo número do processo)\n";
    s += "vivo \"$pid\" \"$inicio\" && kill -TERM \"$pid\"\n";
    // Returns as soon as vivo fails, so the limit (30 seconds by default) is spent only on a
    // process that ignores SIGTERM; the next step checks again before sending SIGKILL.
    s += "esperar " + QByteArray::number(killAfterSeconds) + " vivo \"$pid\" \"$inicio\"\n";
    s += "vivo \"$pid\" \"$inicio\" && kill -KILL \"$pid\"\n";
    s += "esperar 10 vivo \"$pid\" \"$inicio\"\n";
    s += "\n# Encerrar o que restar do navegador dele\n";
    s += "for n in $(navegadores); do kill -KILL \"$n\" 2>/dev/null; done\n";
    // Gives the killed browsers up to 10 seconds to disappear, since one still running could write
    // to the profile while it is being deleted.
    s += "esperar 10 algum_navegador\n";
    s += "\n# Apagar o perfil do navegador\n";
    s += "if [ -n \"$perfil\" ]; then rm -rf -- \"$perfil\"; fi\n";
    s += "\n# Iniciar o programa novamente\n";
    // Output goes to the old terminal only while it is still a writable character device;
    // otherwise saida keeps the output file.
    s += "if [ -n \"$terminal\" ] && [ -c \"$terminal\" ] && [ -w \"$terminal\" ]; then\n"
         "    saida=$terminal\n"
         "fi\n";
    s += "cd \"$pasta\" 2>/dev/null || cd /\n";
    // Runs in the background so the script can go on to log the new number from $! and clean up.
    s += "\"$programa\" \"$@\" < /dev/null >> \"$saida\" 2>&1 &\n";
    s += "echo \"$(date '+%F %T') novo processo $!\"\n";
    s += "\n# Esperar um tempo para garantir que o programa iniciou\n";
    s += "sleep " + QByteArray::number(settleSeconds) + "\n";
    s += "rm -f -- \"$script\"\n";
    return s;
}
