// The zip packages a word-processing document is stored in (.docx): one part read, one part replaced,
// or a whole package written. Part names are the package's own ("word/document.xml").
//
//   ReadPackagePart(package, part, data, error)      a part no larger than kMaxPackagePart
//   ReplacePackagePart(package, part, data, error)   the part replaced, compressed; every other part is
//                                                   kept as stored. The package is rewritten beside itself
//                                                   and renamed into place, so a failure leaves it whole.
//   WritePackage(package, parts, error)              a new package of these parts in this order, each
//                                                   stamped with kPackageTime, so equal inputs give equal
//                                                   bytes
// Each returns false with a reason in `error` when it fails.
#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform::docx {

inline constexpr std::size_t kMaxPackagePart = 32u << 20;
inline constexpr std::time_t kPackageTime = 1704164645;  // 2024-01-02 03:04:05 UTC

struct PackagePart {
    std::string strName;
    std::string strData;
};

bool ReadPackagePart(const std::string& package, const std::string& part, std::string& data, std::string& error);
bool ReplacePackagePart(const std::string& package, const std::string& part, std::string_view data, std::string& error);
bool WritePackage(const std::string& package, const std::vector<PackagePart>& parts, std::string& error);

}  // namespace platform::docx
