// The built-in description texts, as the Windows station carries them: JSON with
// CRLF line ends and escaped backslashes.
#include "launcher/descriptions.h"

namespace launcher {

namespace {

constexpr std::string_view kArvo =
    "{\r\n"
    "  \"jvm_path\": \".\\\\jre\\\\bin\\\\client\\\\jvm.dll\",\r\n"
    "  \"main_class\": \"org/orvane/tq/EnrolMain\",\r\n"
    "  \"encrypt_class\": \"org/orvane/tq/security/impl/DistributionKeyProviderImpl\",\r\n"
    "  \"options\": [\r\n"
    "    \"-verbose:jni,class\",\r\n"
    "    \"-Djava.ext.dirs=.\\\\jre\\\\lib\\\\ext;.\\\\ext;\",\r\n"
    "    \"-Djava.library.path=.\\\\bin\",\r\n"
    "    \"-Xshare:auto\",\r\n"
    "    \"-Xverify:none\",\r\n"
    "    \"-XX:MaxHeapFreeRatio=5\",\r\n"
    "    \"-XX:MinHeapFreeRatio=5\",\r\n"
    "    \"-XX:+HeapDumpOnOutOfMemoryError\",\r\n"
    "    \"-XX:HeapDumpPath=.\\\\dump\\\\java_pid<pid>.hprof\",\r\n"
    "    \"-Xms64m\",\r\n"
    "    \"-Xmx365m\",\r\n"
    "    \"-DimType=swing\",\r\n"
    "    \"-Dfile.encoding=UTF-8\",\r\n"
    "    \"-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT\",\r\n"
    "    \"-Dsun.java2d.ddscale=true\",\r\n"
    "    \"-Dsun.java2d.translaccel=true\"\r\n"
    "  ]\r\n"
    "}\r\n";

constexpr std::string_view kArvadm =
    "{\r\n"
    "  \"jvm_path\": \".\\\\jre\\\\bin\\\\client\\\\jvm.dll\",\r\n"
    "  \"main_class\": \"org/orvane/arvadm/EnrolAdminMain\",\r\n"
    "  \"encrypt_class\": \"org/orvane/tq/security/impl/DistributionKeyProviderImpl\",\r\n"
    "  \"options\": [\r\n"
    "    \"-verbose:jni,class\",\r\n"
    "    \"-Djava.ext.dirs=.\\\\jre\\\\lib\\\\ext;.\\\\ext;\",\r\n"
    "    \"-Djava.library.path=.\\\\bin\",\r\n"
    "    \"-Xshare:auto\",\r\n"
    "    \"-Xverify:none\",\r\n"
    "    \"-XX:MaxHeapFreeRatio=5\",\r\n"
    "    \"-XX:MinHeapFreeRatio=5\",\r\n"
    "    \"-Xms32m\",\r\n"
    "    \"-Xmx320m\",\r\n"
    "    \"-DimType=swing\",\r\n"
    "    \"-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT\"\r\n"
    "  ]\r\n"
    "}\r\n";

constexpr std::string_view kZorviks =
    "{\r\n"
    "  \"jvm_path\": \".\\\\jre\\\\bin\\\\client\\\\jvm.dll\",\r\n"
    "  \"main_class\": \"org/orvane/zorvik/server/ServiceMain\",\r\n"
    "  \"encrypt_class\": \"org/orvane/tq/security/impl/DistributionKeyProviderImpl\",\r\n"
    "  \"options\": [\r\n"
    "    \"-verbose:jni,class\",\r\n"
    "    \"-Djava.ext.dirs=.\\\\zorvik\\\\rp\\\\bin;.\\\\zorvik\\\\rp;.\\\\jre\\\\lib\\\\ext\",\r\n"
    "    \"-Djava.library.path=.\\\\zorvik\\\\rp\\\\bin;.\\\\zorvik\\\\rp;.\\\\jre\\\\lib\",\r\n"
    "    \"-Xshare:auto\",\r\n"
    "    \"-Xverify:none\",\r\n"
    "    \"-XX:MaxHeapFreeRatio=5\",\r\n"
    "    \"-XX:MinHeapFreeRatio=5\",\r\n"
    "    \"-Xms32m\",\r\n"
    "    \"-Xmx512m\",\r\n"
    "    \"-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT\"\r\n"
    "  ]\r\n"
    "}\r\n";

constexpr std::string_view kUpdagent =
    "{\r\n"
    "  \"dll_path\": \"libtelvasvc.dll\",\r\n"
    "  \"entry_point\": \"windowsEntry\"\r\n"
    "}\r\n";

}  // namespace

std::string_view builtinArvoDescription() { return kArvo; }
std::string_view builtinArvadmDescription() { return kArvadm; }
std::string_view builtinZorviksDescription() { return kZorviks; }
std::string_view builtinUpdagentDescription() { return kUpdagent; }

}  // namespace launcher
