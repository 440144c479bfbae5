#pragma once
// The send files of a unit, which saved runs, the live view and the console decode with:
//   \ini\SendGJ<n>.ini  a byte copy of the unit's parameter database \ini\GJ<n>.ini
//   \ini\SendP0<n>.ini  one byte, the "做北京地区P0试验" box (0 or 1)
//   \ini\SendCS<n>.dat  the 2435 bytes of the block sent, then the "做仪器变形量试验" box
// They must describe the block the unit last acknowledged, so a download prepares them as
// temporary files beside their places and moves them in only once the unit took the
// block, all three or none. Dropping a SendFiles (or discard()) leaves the previous files
// as they were.
#include "platform/bytes.h"
#include "platform/safefile.h"

#include <QString>
#include <cstdint>

namespace params {

QString sendGJPath(std::uint8_t Tai_Index);
QString sendP0Path(std::uint8_t Tai_Index);
QString sendCSPath(std::uint8_t Tai_Index);

class SendFiles {
public:
    explicit SendFiles(std::uint8_t Tai_Index);
    ~SendFiles();
    SendFiles(const SendFiles&) = delete;
    SendFiles& operator=(const SendFiles&) = delete;

    // Prepares the copy of the parameter database and the P0 flag. False with `error`
    // naming the file that failed; nothing is prepared then.
    [[nodiscard]] bool prepare(bool Check_P0, QString& error);
    // Prepares the send file of the packed block. False with `error` naming the file.
    [[nodiscard]] bool prepareBlock(const platform::Bytes& block, bool Check_YQBXL, QString& error);
    // Moves every prepared file into its place, all or none: when one cannot be moved,
    // those moved before it are put back and `error` names the file and why.
    [[nodiscard]] bool commit(QString& error);
    // Forgets what was prepared.
    void discard();

private:
    std::uint8_t taiIndex_;
    platform::ReplacementSet files_;
    bool blockPrepared_ = false;
};

} // namespace params
