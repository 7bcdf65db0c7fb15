#include "store/file_names.h"

#include "platform/error_numbers.h"

namespace qsl {

StorePath storePath(const DataDir& dataDir, std::string_view ownName) {
  StorePath result;
  if (dataDir.size() + ownName.size() > Text<255>::capacity) {
    result.error = kPathNotFound;
    return result;
  }
  result.path = dataDir;
  result.path.append(ownName);
  return result;
}

bool keyCanNameFile(const PrefixKey& key) {
  return !key.contains('/') && !key.contains('\0');
}

StorePath indexFilePath(const DataDir& dataDir, const PrefixKey& key) {
  if (!keyCanNameFile(key)) {
    StorePath refused;
    refused.error = kFileNotFound;
    return refused;
  }
  Text<8> name(kIndexFilePrefix);
  name.append(key.view());
  return storePath(dataDir, name.view());
}

}  // namespace qsl
