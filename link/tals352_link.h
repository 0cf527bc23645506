#pragma once

// The transducer model as the scheduler sees it: requests built from the
// model and answers decoded into it. For one exchange at a time of the
// user-interface thread another model can take the shown one's place (With):
// the request is built from that model and the answer decoded into it, the
// shown model is not touched. Polling steps never meet the other model, since
// the user-interface thread serves none of their calls during such an exchange.

#include "device/answer_parser.h"
#include "device/request_builder.h"
#include "link/link_device.h"

namespace tals {

class Ttals352;

class TTals352Link : public TLinkDevice
{
public:
    explicit TTals352Link(Ttals352 &model) : m_shown(model) {}

    Ttals352::TRequest BuildRequest(quint8 code) override;
    TDecoded ParseAnswer(const TFrame &request, const TBuffer &answer, quint8 code) override;
    TDecoded ParseZelvinAnswer(const TBuffer &answer) override;
    TDecoded ParseLineFailure(const QString &text) override;
    bool Enabled() const override;
    QString Caption() const override;
    quint8 Address() const override;
    quint16 PlantNumber() const override;

    Ttals352 &Model() { return m_shown; }

    // Runs the exchange with `model` in the shown model's place.
    template <class F> TExchangeOutcome With(Ttals352 &model, F exchange)
    {
        m_other = &model;
        TExchangeOutcome result;
        try {
            result = exchange();
        } catch (...) {
        }
        m_other = nullptr;
        return result;
    }

private:
    // The model the present exchange builds from and decodes into.
    Ttals352 &Current() { return m_other ? *m_other : m_shown; }
    TDecoded Outcome(const Ttals352 &model, const TParsedAnswer &parsed) const;

    Ttals352 &m_shown;
    Ttals352 *m_other = nullptr;
    TRequestBuilder m_builder;
};

} // namespace tals
