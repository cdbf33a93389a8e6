#include "EGM/AlgorithmName.h"

#include <utility>

namespace kqfrc {

std::string algorithmName(unsigned codeA) {
  static const std::pair<unsigned, const char*> namesC[] = {
      {1, "hgm"},         {2, "fmf"},         {3, "dicar"},          {4, "fHgm"},           {5, "sta"},
      {6, "vfa"},         {7, "lfa"},         {8, "lfaLowRes"},      {9, "lfaIlmSb"},       {10, "hgmRaw"},
      {11, "hgmFloat"},   {12, "hgmByte"},    {13, "vfa2"},          {14, "cca"},           {15, "fHgmRaw"},
      {16, "hgmPyr"},     {17, "vfa3"},       {18, "hgmPyrRaw"},     {19, "hgmPyrByte"},    {20, "hgmPyrFloat"},
      {21, "hgmPyrBit"},  {22, "l3Zud"},      {23, "rpZud"},         {24, "rqZud"},         {25, "hgmPyrBitSmwSb"},
      {101, "fylgorSdk"}, {150, "rpb"},       {151, "rqf"},          {152, "rqm"},          {153, "rpv"},
      {154, "rqv"},       {155, "rqf360"},    {156, "fva"},          {157, "rqfi"},         {200, "cldIrisHalvekSdk"},
      {201, "orlec2010"}};
  for (const auto& [code, name] : namesC)
    if (code == codeA) return name;
  return "unknown";
}

}  // namespace kqfrc
