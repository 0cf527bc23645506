/*
 * Adapts a transducer model to the scheduler's device interface. Requests are built from
 * Current(), and answers are decoded into it: that is the model set by With for one exchange, else
 * the shown one. Each decoding returns the model's error code and link state, read after decoding,
 * together with the parsed readings and verdict.
 */
#include "link/tals352_link.h"

#include "device/answer_parser.h"

namespace tals {

Ttals352::TRequest TTals352Link::BuildRequest(quint8 code)
{
    return m_builder.Build(Current(), code);
}

TDecoded TTals352Link::Outcome(const Ttals352 &model, const TParsedAnswer &parsed) const
{
    TDecoded d;
    d.ErrorCode = model.ErrorCode();
    d.LinkState = static_cast<int>(model.LinkState().Value().ToInteger());
    d.Readings = parsed.Readings;
    d.Outcome = parsed.Outcome;
    return d;
}

TDecoded TTals352Link::ParseAnswer(const TFrame &request, const TBuffer &answer, quint8 code)
{
    Ttals352 &model = Current();
    return Outcome(model, tals::ParseAnswer(model, answer, code, request));
}

TDecoded TTals352Link::ParseZelvinAnswer(const TBuffer &answer)
{
    Ttals352 &model = Current();
    return Outcome(model, tals::ParseZelvinAnswer(model, answer));
}

TDecoded TTals352Link::ParseLineFailure(const QString &text)
{
    Ttals352 &model = Current();
    tals::ParseLineFailure(model, text);
    // The scheduler names the fault in the outcome.
    return Outcome(model, TParsedAnswer());
}

bool TTals352Link::Enabled() const
{
    // Enabled state, caption, address and plant number always come from the shown model, even
    // inside With.
    return m_shown.Enabled();
}

QString TTals352Link::Caption() const
{
    return m_shown.DeviceDescription().Title;
}

quint8 TTals352Link::Address() const
{
    return m_shown.SystemAddress();
}

quint16 TTals352Link::PlantNumber() const
{
    return m_shown.PlantNumber();
}

} // namespace tals
