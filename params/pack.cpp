/*
 * Hands the snapshot's record and the four console values that packing needs to the shared group
 * packer, choosing the operator's kind of block.
 */
#include "params/pack.h"

#include "params/packgroups.h"

namespace params {

PackResult Pack_Parameter(const PackSnapshot& snapshot)
{
    detail::PackContext context;
    context.Channel_Total = snapshot.Channel_Total;
    context.Data_Length = snapshot.Data_Length;
    context.T90_FixedTime = snapshot.T90_FixedTime;
    context.Check_YQBXL = snapshot.Check_YQBXL;
    return detail::packBlock(detail::Packing::Parameter, snapshot.record, context);
}

} // namespace params
