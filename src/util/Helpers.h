#pragma once

#include <utility>

#include <QString>
#include <cstdint>

// Small stateless helpers shared by the engine, the browser console and the response classes.

// Kinds of media a file may be sent as; DataUriPrefixForFile matches extensions against their
// names, so the spelling of these names matters.
enum TSendFileType { Tsf_Jpg, Tsf_Jpeg, Tsf_Tif, Tsf_Ico, Tsf_Bmp, Tsf_Png, Tsf_Raw, Tsf_Mp3 };

// The enumerator's own name ("Tsf_Jpg", ...).
QString SendFileTypeName(TSendFileType kind);

// Deepest array/object nesting FormatJsonText accepts; deeper text is refused like bad JSON so
// that serialising it cannot exhaust the stack.
inline constexpr int kMaxJsonNesting = 512;

// The "data:<type>/<subtype>;base64," header for a file, chosen from its extension.
QString DataUriPrefixForFile(const QString &fileName);

// Makes a text safe to place between double quotes in a page script: backslashes doubled, line
// breaks written as \n escapes, double quotes escaped, carriage returns dropped.
QString EscapeScriptText(const QString &text);

// Replaces every occurrence of <tag> in script, ignoring case; the tag may be given with or
// without its angle brackets. Changes script in place and returns it.
QString ReplaceScriptTag(QString &script, QString tag, const QString &value);

// Whether the dotted (or comma-separated) version is at least minimum; each component counts
// as its first three characters padded on the right with zeros.
bool IsVersionAtLeast(const QString &minimum, const QString &version);

// Waits at least ms milliseconds while servicing the Qt event loop of the calling thread; returns
// the milliseconds that passed. Always sleeps at least once. Meant for the UI thread.
uint32_t WaitPumpingMessages(uint32_t ms);

// Re-serialises a JSON object text with line breaks and 4-blank indentation, keeping key order.
// Throws std::runtime_error when the text is not one JSON object (or nests too deeply).
QString FormatJsonText(const QString &text);

// The ASCII digits of text, in order.
QString KeepDigits(const QString &text);

// The engine's trim: white space (Unicode blanks and line separators too) and control
// characters removed at both ends. Every check of a text to be sent uses it, so the REST events
// refuse exactly what the engine would (Parts 2.3, 2.4, 3.2).
QString TrimBlanksAndControls(const QString &text);
// The range [first, second) that TrimBlanksAndControls keeps, without copying it.
std::pair<qsizetype, qsizetype> TrimmedRange(const QString &text);
// Whether TrimBlanksAndControls(text) would be empty, without building it.
bool IsBlankText(const QString &text);

// Shows a warning headed by the developer-notice text through the user prompt (a message box in
// the desktop face, a line on standard error headless). Meant for the UI thread.
void ShowWarning(const QString &message);
