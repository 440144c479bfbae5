#pragma once
// The group-by-group packing shared by Pack_Parameter and Pack_CheckData. Internal to
// params/.
#include "params/cs_record.h"
#include "params/pack.h"

#include <cstdint>

namespace params::detail {

enum class Packing {
    Parameter,  // the operator's block (Pack_Parameter)
    CheckData,  // a pressure-check reference block (Pack_CheckData)
};

struct PackContext {
    std::uint8_t Channel_Total = 0;
    std::int32_t Data_Length = 0;
    params::T90_FixedTime T90_FixedTime{};  // Parameter only
    bool Check_YQBXL = false;               // Parameter only
};

PackResult packBlock(Packing kind, const CS_Record& record, const PackContext& context);

} // namespace params::detail
