// The processor's I2C adapters behind /dev/i2c-N, answering like i2c-dev.
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"

namespace Sim {

namespace {
// Limits of i2c-dev.
constexpr size_t MaxMessages = 42;
// Applies to each message of I2C_RDWR, which is refused above it, and to plain read and write,
// which are cut to it.
constexpr size_t MaxMessageBytes = 8192;

// One message of a transfer. pBuf is the program's own buffer, not a copy: chips read from it and
// fill it in place.
struct Message {
    uint16_t Address;
    bool Read;
    uint8_t* pBuf;
    size_t Length;
};

// Runs the messages of one transfer in order. Returns 0 or the errno of the
// whole transfer; every message goes to the journal under one number.
int RunTransfer(Board::Impl& B, const std::string& Device, unsigned Bus, std::vector<Message>& Messages) {
    uint32_t Number = B.TheJournal.NextTransfer();
    int Errno = 0;
    // Failure rules are tried for all messages before a chip is touched, so an injected failure
    // changes no chip state. Done stays 0, and every message is journalled with that errno.
    for (const Message& M : Messages) {
        int Failure = B.TakeFailure(Device, M.Address);
        if (Failure != 0) {
            Errno = Failure;
            break;
        }
    }
    std::vector<std::shared_ptr<I2cChip>> Begun;
    size_t Done = 0;
    if (Errno == 0) {
        for (; Done < Messages.size(); ++Done) {
            Message& M = Messages[Done];
            std::shared_ptr<I2cChip> Chip = B.I2cChipAt({Bus, M.Address});
            if (Chip == nullptr) {
                // Nobody acknowledges the address: the adapter gives up the
                // transfer with ENXIO.
                Errno = ENXIO;
                break;
            }
            // A chip gets one Begin per transfer, however many messages name it. A register write
            // followed by a read thus reaches it as one exchange.
            bool Known = false;
            for (auto& C : Begun) Known = Known || C == Chip;
            if (!Known) {
                Chip->Begin();
                Begun.push_back(Chip);
            }
            int Rc = M.Read ? Chip->OnRead(M.pBuf, M.Length) : Chip->OnWrite(M.pBuf, M.Length);
            if (Rc != 0) {
                Errno = Rc;
                break;
            }
            if (M.Read) {
                // Applied after the chip has answered, so only the data on its way to the program
                // changes: mask 0x01 turns 0x40 into 0x41.
                if (uint8_t Mask = B.TakeCorruption(Device, M.Address))
                    for (size_t i = 0; i < M.Length; ++i) M.pBuf[i] ^= Mask;
            }
        }
    }
    // Runs after an error too, so each chip that saw Begin also sees End.
    for (auto& Chip : Begun) Chip->End();
    for (size_t i = 0; i < Messages.size(); ++i) {
        const Message& M = Messages[i];
        // If the second of three messages fails, Done is 1: the first is journalled as good with
        // its data, the other two with the errno and no read bytes. Reads show the bytes after any
        // corruption, as the program gets them.
        const bool ReadBack = M.Read && (Errno == 0 || i < Done);
        B.TheJournal.Record(Number, Device, M.Read ? XferKind::I2cRead : XferKind::I2cWrite, M.Address,
                            M.pBuf, M.Read ? 0 : M.Length, M.pBuf, ReadBack ? M.Length : 0,
                            (Errno != 0 && i >= Done) ? Errno : 0);
    }
    return Errno;
}
}  // namespace

int I2cIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg) {
    switch (Request) {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE: {
            // This request passes the address itself in the pointer argument, so pArg must not be
            // dereferenced here.
            unsigned long Address = reinterpret_cast<unsigned long>(pArg);
            int Errno = 0;
            if (Address > 0x7f)
                Errno = EINVAL;
            else if (Request == I2C_SLAVE && B.Claimed.count({D.Bus, static_cast<unsigned>(Address)}) != 0)
                Errno = EBUSY;  // a kernel driver owns it; the address is left as it was
            B.TheJournal.Record(B.TheJournal.NextTransfer(), D.Path, XferKind::I2cSlave,
                                static_cast<uint16_t>(Address & 0xffff), nullptr, 0, nullptr, 0, Errno);
            if (Errno != 0) {
                errno = Errno;
                return -1;
            }
            // Used by plain reads and writes on this descriptor; the messages of I2C_RDWR carry
            // their own addresses.
            D.SlaveAddress = static_cast<uint16_t>(Address);
            return 0;
        }
        case I2C_RDWR: {
            auto* pData = static_cast<struct i2c_rdwr_ioctl_data*>(pArg);
            if (pData == nullptr || (pData->nmsgs > 0 && pData->msgs == nullptr)) {
                errno = EFAULT;
                return -1;
            }
            if (pData->nmsgs == 0 || pData->nmsgs > MaxMessages) {
                errno = EINVAL;
                return -1;
            }
            std::vector<Message> Messages;
            // The whole list is checked before anything runs, so a bad third message means the
            // first two are not sent either. These refusals are not journalled.
            for (uint32_t i = 0; i < pData->nmsgs; ++i) {
                const struct i2c_msg& M = pData->msgs[i];
                if (M.len > MaxMessageBytes || (M.flags & I2C_M_TEN) != 0 || M.addr > 0x7f) {
                    errno = EINVAL;
                    return -1;
                }
                // A message of length 0 may come without a buffer; it still addresses the chip.
                if (M.len > 0 && M.buf == nullptr) {
                    errno = EFAULT;
                    return -1;
                }
                Messages.push_back(Message{M.addr, (M.flags & I2C_M_RD) != 0, M.buf, M.len});
            }
            int Errno = RunTransfer(B, D.Path, D.Bus, Messages);
            if (Errno != 0) {
                errno = Errno;
                return -1;
            }
            // Success is the number of messages, not 0 and not a byte count.
            return static_cast<int>(Messages.size());
        }
        case I2C_FUNCS: {
            if (pArg == nullptr) {
                errno = EFAULT;
                return -1;
            }
            *static_cast<unsigned long*>(pArg) = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
            return 0;
        }
        // Accepted without effect, so that programs which tune the adapter carry on.
        case I2C_RETRIES:
        case I2C_TIMEOUT:
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
}

// Plain read or write: a transfer of one message to the address last set on the descriptor, or to
// 0 if none was set.
ssize_t I2cPlainTransfer(Board::Impl& B, OpenDevice& D, uint8_t* pBuf, size_t NumBytes, bool Read) {
    // A longer request is shortened, not refused: asking for 10000 bytes moves and returns 8192.
    if (NumBytes > MaxMessageBytes) NumBytes = MaxMessageBytes;
    if (NumBytes > 0 && pBuf == nullptr) {
        errno = EFAULT;
        return -1;
    }
    std::vector<Message> Messages{Message{D.SlaveAddress, Read, pBuf, NumBytes}};
    int Errno = RunTransfer(B, D.Path, D.Bus, Messages);
    if (Errno != 0) {
        errno = Errno;
        return -1;
    }
    return static_cast<ssize_t>(NumBytes);
}

}  // namespace Sim
