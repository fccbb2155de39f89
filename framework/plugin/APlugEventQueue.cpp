#include "APlugEventQueue.h"

//==============================================================================
APlugEventQueue::ParamEventGut* APlugEventQueue::List::popFront() noexcept
{
    auto* e = front();
    if (e != nullptr)
        e->unlink();
    return e;
}

void APlugEventQueue::List::appendAll (List& other) noexcept
{
    while (auto* e = other.popFront())
        append (e);
}

void APlugEventQueue::List::mergeFrom (List& source) noexcept
{
    Node* cursor = head.getNext();
    while (auto* s = source.popFront())
    {
        while (cursor != &head && cursor->object()->key <= s->key)
            cursor = cursor->getNext();
        Node::insertBefore (cursor, s);
    }
}

void APlugEventQueue::List::clear() noexcept
{
    while (auto* e = popFront())
        delete e;
}

int APlugEventQueue::List::size() const noexcept
{
    return head.countNodes();
}

//==============================================================================
int32_t APlugEventQueue::classOf (const juce::uint8* data, int size) noexcept
{
    if (size < 1)
        return classPlain;
    const auto status = data[0] & 0xF0;
    if (status == 0x80)
        return classNoteOff;
    if (status == 0x90)
        return (size >= 3 && data[2] == 0) ? classNoteOff : classNoteOn;
    if (status == 0xB0 && size >= 2 && (data[1] == 120 || data[1] == 123))
        return classNoteOff;
    return classPlain;
}

APlugEventQueue::APlugEventQueue (AudioPlugin& p, juce::MidiBuffer& midi, int samples, bool clearAtEnd) noexcept
    : plugin (p), hostMidi (midi), clearMidiAtEnd (clearAtEnd), numSamples (samples)
{
}

APlugEventQueue::~APlugEventQueue()
{
    end();
}

void APlugEventQueue::end()
{
    if (ended)
        return;
    ended = true;
    events.clear();
    if (clearMidiAtEnd)
        hostMidi.clear();
}

bool APlugEventQueue::popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position)
{
    auto* e = events.popFront();
    if (e == nullptr)
        return false;

    position = e->key / 4;
    if (e->kind == 1)
    {
        kind = 1;
        message = e->message;
    }
    else
    {
        kind = 0;
        change.paramIndex = e->paramIndex;
        change.snapshot = e->snapshot;
        change.position = position;
        lastParamPosition = position;
    }
    delete e;
    return true;
}

void APlugEventQueue::flush (List& plain, List& notes) noexcept
{
    // Bottom-up merge sort on 64 bins. A new event always goes into bin 0; what bin 0 held
    // first moves up: into an empty bin it moves as it is, into a filled one it is merged and
    // the merged bin moves on. At the end the bins are merged into the note list from bin 0 up.
    // Ties come out in the bins' order, which keeps the order the note events always had:
    // for two equal keys the second comes first, for three the third, then the first and second.
    events.appendAll (plain);
    if (notes.isEmpty())
        return;

    constexpr int numBins = 64;
    List bins[numBins];

    while (auto* x = notes.popFront())
    {
        if (! bins[0].isEmpty())
        {
            for (int i = 0; i < numBins - 1; ++i)
            {
                if (bins[i + 1].isEmpty())
                {
                    bins[i + 1].appendAll (bins[i]);
                    break;
                }
                bins[i + 1].mergeFrom (bins[i]);
            }
        }
        bins[0].append (x);
    }

    for (auto& bin : bins)
        notes.mergeFrom (bin);

    events.appendAll (notes);
}
