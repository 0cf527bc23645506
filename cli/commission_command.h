#pragma once

// "tals35xi-cli commission --recipe FILE [--certificate FILE.json]": a new
// transducer set up from a recipe, as the set-up wizard does it.

#include <QStringList>

class QTextStream;

namespace tals::cli {

struct TCliOptions;
class TCliSession;

// Every problem of the recipe file that can be seen before anything is sent.
QStringList CheckRecipe(const TCliOptions &options);
int Commission(TCliSession &session, const TCliOptions &options, QTextStream &out,
               QTextStream &err);

} // namespace tals::cli
