#pragma once

// The table of remote commands. After the hand-shake every change the client's user makes
// to the remote receiver travels as one short ASCII command on the session's TCP
// connection, in plain:
//   <object>$<id>[$<argument>...]=
// object 0 is the receiver front end (CCmdForAcqBoard), object 1 the DSP chain
// (CCmdForTolvaneDsp); a command without arguments keeps its "$" after the id, so the
// keep-alive is "1$34$=". Integers are decimal, reals fixed with six decimals.
//
// The client's table sends through the network input; the server's table reads the texts
// its session cuts from the stream (without the "=") and dispatches them to the handlers.
// Objects take their numbers from the order they are added in: both programs add the board
// object first.

#include <array>
#include <string_view>

// What the client's table sends through: the network input of the session.
class ICmdLink {
public:
    virtual ~ICmdLink() = default;
    // Sends the characters of one whole command. The result is not looked at.
    virtual int SendCommand(std::string_view text) = 0;
};

class CCmdOverIp;

class CCmdTable {
public:
    static constexpr int kMaxObjects = 8;
    // Room of one formatted command, "=" included.
    static constexpr int kCommandCapacity = 128;

    // The client's table sends through link; the server's has none (nullptr).
    explicit CCmdTable(ICmdLink* link = nullptr) : link_(link) {}
    virtual ~CCmdTable() = default;
    CCmdTable(const CCmdTable&) = delete;
    CCmdTable& operator=(const CCmdTable&) = delete;

    // Adds an object and returns its number (the count before the addition); -1 when the
    // table is full.
    int Add(CCmdOverIp* object);
    int Count() const { return count_; }

    // Sends "<object>$<text>=". 0 without a link, else the link's result.
    int SendCommand(int object, std::string_view text);

    // Applies one received command (without its "="): 1 when a handler took it, 0 when the
    // text names no object, no handler or carries arguments the handler refuses; nothing is
    // applied then.
    int Dispatch(std::string_view text);

private:
    ICmdLink* link_;
    int count_ = 0;
    std::array<CCmdOverIp*, kMaxObjects> objects_{};
};

// A command object: its table and its number there.
class CCmdOverIp {
public:
    explicit CCmdOverIp(CCmdTable* table);
    virtual ~CCmdOverIp() = default;
    CCmdOverIp(const CCmdOverIp&) = delete;
    CCmdOverIp& operator=(const CCmdOverIp&) = delete;

    int Number() const { return number_; }

    // The table's SendCommand with this object's number.
    int SendCommand(std::string_view text);

    // Applies "<id>$<arguments>": 1 when the handler of id took it, else 0.
    virtual int Execute(std::string_view text) = 0;

protected:
    // Splits "<id>$<arguments>"; false when there is no "$" or the id is no number.
    static bool SplitId(std::string_view text, int& id, std::string_view& arguments);

private:
    CCmdTable* table_;
    int number_;
};
