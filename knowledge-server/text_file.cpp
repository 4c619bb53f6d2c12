/*
 * Turns a path into checked text, and a name with its text into a document. The two steps are
 * independent, so text that arrived another way, such as an upload, gets its title, type and
 * language by the same rules.
 */
#include "knowledge-server/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/unique_fd.hpp"
#include "knowledge-server/classify.hpp"

namespace thinkrel::knowledge {

core::Result<std::string> read_text_file(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a planted pipe from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return core::fail(std::strerror(errno));
  core::UniqueFd owned(fd);
  struct stat st {};
  // Asking the open descriptor and not the path ties the checks to the very file that is read.
  if (::fstat(fd, &st) != 0) return core::fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return core::fail("not a regular file");
  if (static_cast<std::size_t>(st.st_size) > kMaxDocumentBytes) return core::fail("larger than 16 MiB");
  std::string content(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::fail(std::strerror(errno));
    // The file may shrink after its size was taken; the resize below then drops the unused zero
    // bytes. Anything appended meanwhile is not read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  content.resize(got);
  if (auto text = check_text(content); !text) return std::unexpected(text.error());
  return content;
}

NewDocument document_for(std::string_view name, std::string content, std::string source_type) {
  const std::string file_name = std::filesystem::path(name).filename().string();
  NewDocument doc;
  // The title must be taken before content is moved into the document.
  doc.title = title_for(content, file_name);
  doc.doc_type = doc_type_for(file_name);
  doc.language = language_for(file_name);
  doc.content = std::move(content);
  doc.source_type = std::move(source_type);
  doc.source_path = std::string(name);
  return doc;
}

}  // namespace thinkrel::knowledge
