#pragma once

// "tals35xi-cli commission --recipe FILE [--certificate FILE.json|FILE.pdf]":
// a new transducer set up from a recipe, as the set-up wizard does it; a PDF
// certificate is the wizard's printed page.

#include <QStringList>

class QTextStream;

namespace tals::cli {

struct TCliOptions;
class TCliSession;

// A certificate file written as a PDF page (by its suffix).
bool IsPdf(const QString &certificate);
// Every problem of the recipe file that can be seen before anything is sent.
QStringList CheckRecipe(const TCliOptions &options);
int Commission(TCliSession &session, const TCliOptions &options, QTextStream &out,
               QTextStream &err);

} // namespace tals::cli
