#pragma once

// The grass, tree and stone placement's own random sequence: std::rand's generator (glibc's rand draws from
// random's state) with a state of its own, swapped in while a field is placed. A field spread over several
// frames then comes out as one placed at once, whatever the traffic draws in between.

#include <cstdint>
#include <cstdlib>

class CFieldRandom {
public:
    // The sequence srand(seed) starts on the default state.
    void Seed(unsigned seed)
    {
        char* previous = initstate(seed, state_, sizeof state_);
        setstate(previous);
    }

    // std::rand draws from this sequence while a Use lives.
    class Use {
    public:
        explicit Use(CFieldRandom& random) : previous_(setstate(random.state_)) {}
        ~Use() { setstate(previous_); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        char* previous_;
    };

private:
    alignas(std::int32_t) char state_[128] = {}; // the size of the default state
};
