#pragma once
// The console's pieces that are not built yet, as they stand until they land: each one
// says so in a plain box and does only what keeps the poll loop going (a reply or a
// failure frees the unit's slots, so the next command or poll can go out). Nothing here
// pretends to have done the piece's work.
#include "console/pollloop.h"

#include <QSet>

#include <functional>

namespace console {

class UnbuiltParts : public ConsoleParts {
public:
    // `refresh`: the panel refresh that exists meanwhile (enabling by online and current).
    UnbuiltParts(platform::Prompter& prompter, std::function<void(PollLoop&, std::int16_t)> refresh);

    void handleReply(PollLoop& loop, std::int16_t index, const platform::Bytes& data) override;
    void handleFailure(PollLoop& loop, std::int16_t index) override;
    void refreshUnit(PollLoop& loop, std::int16_t index) override;
    void refreshPanel(PollLoop& loop, std::int16_t index) override;
    void Save_f0(PollLoop& loop, std::int16_t index) override;
    void showParameterWindow(PollLoop& loop) override;
    void showRecordBrowser(PollLoop& loop) override;

    // The text of the box for a piece.
    static QString notBuiltText(const QString& piece);

private:
    // Replies and failures come with every poll: their box is shown once a session.
    void tellOnce(PollLoop& loop, const QString& piece);
    void tell(PollLoop& loop, const QString& piece);

    platform::Prompter& prompter_;
    std::function<void(PollLoop&, std::int16_t)> refresh_;
    QSet<QString> told_;
};

} // namespace console
