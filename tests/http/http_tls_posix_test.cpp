// https with a FIFO named as the extra authorities' file (POSIX only: Windows has no FIFO in the
// file system).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "authority_file_check.hpp"
#include "fifo_guard.hpp"
#include "temp_dir.hpp"

namespace upm::http {
namespace {

using testing::TlsCertificate;
using testing::TlsServer;

TEST(ExtraAuthorityFile, ThatIsAFifoFailsTheCallWithoutWaitingOnIt) {
    // A FIFO named as the authorities' file would hold the handshake for ever, past every time
    // limit of the call.
    TlsServer server(TlsCertificate::Trusted);
    const testing::TempDir dir;
    const auto fifo = dir / "ca.pem";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fixture::expect_no_file_of_authorities(server, 1, fifo,
                                           [&](auto call) { return testing::run_past_fifo(fifo, call); });
}

}  // namespace
}  // namespace upm::http
