#include "kelbuild/DistributionCopy.h"

#include "kelbuild/SelfCheckBuild.h"

Result<Bytes> CopyDistribution(const Bytes& file, const InstallerFrame& frame, const BlockContent& content,
                               bool proveRule) {
  Bytes copy = file;
  WriteBlockContent(copy, frame.BlockAt(), content);
  StoreSelfCheck(copy, frame.Mz, frame.SelfMarkerOffset());
  if (proveRule)
    if (const std::vector<Status> wrong = CheckSelfCheck(copy, frame.Mz, frame.SelfMarkerOffset()); !wrong.empty())
      return wrong[0].Prefixed("self-check: ");
  return copy;
}
