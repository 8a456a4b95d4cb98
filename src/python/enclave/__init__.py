"""Enclave's segregation worlds from Python.

run(**options) runs a world or a sweep as enclave-batch does and returns its rows as a
pandas.DataFrame; World(**settings) is one world to step, measure and look at. Keywords are
enclave-batch's long options with '_' for '-' (agents, threshold, cell_size, steps, seed, ...);
a list, tuple or range where the command line takes a comma-separated list sweeps a setting.
"""

import numbers

from . import _enclave

__all__ = ["run", "World", "run_options", "world_options"]


def _keywords(options):
    return {option[2:].replace("-", "_"): option for option in options}


_RUN = _keywords(_enclave.run_options())
_WORLD = _keywords(_enclave.world_options())
_BATCH = _keywords(_enclave.batch_options())


def run_options():
    """The keywords run() takes, each with the command line's option."""
    return dict(_RUN)


def world_options():
    """The keywords World() takes, each with the command line's option."""
    return dict(_WORLD)


def _text(value):
    if isinstance(value, bool):
        raise ValueError("a setting is a number or text, not True or False")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        value = float(value)
        return str(int(value)) if value.is_integer() else repr(value)
    if isinstance(value, str):
        return value
    if hasattr(value, "__iter__"):
        return ",".join(_text(one) for one in value)
    raise ValueError(f"cannot read {value!r} as a setting")


def _arguments(options, known, what):
    arguments = []
    for keyword, value in options.items():
        option = known.get(keyword)
        if option is None:
            if keyword in _BATCH:
                raise ValueError(
                    f"{_BATCH[keyword]}: {what} does not take it; it takes "
                    + ", ".join(known)
                )
            # The command line's own message for an option it does not know.
            option = "--" + keyword.replace("_", "-")
        if value is None:
            continue
        arguments += [option, _text(value)]
    return arguments


def run(**options):
    """Runs the worlds the options describe, as enclave-batch does, and returns its CSV as a
    pandas.DataFrame: one row per run and recorded step, the same columns and values."""
    import pandas

    return pandas.DataFrame(_enclave.run_columns(_arguments(options, _RUN, "run")))


class World:
    """One world, set up from its settings and seed (the clock's when none is given), drawn as
    the window draws it."""

    def __init__(self, **settings):
        native = settings.pop("_native", None)
        self._world = native or _enclave.World(_arguments(settings, _WORLD, "World"))

    def step(self, n=1):
        """Advances the world by n time steps."""
        self._world.step(n)

    @property
    def step_count(self):
        """The time steps since the setup."""
        return self._world.step_count

    @property
    def seed(self):
        return self._world.seed

    @property
    def cells(self):
        """rows x columns: the group of the agent on each cell, -1 where none stands."""
        return self._world.cells

    @property
    def agents(self):
        """One record per agent: column, row, group, content."""
        return self._world.agents

    def measures(self):
        """The CSV's measure columns for the world as it is now."""
        return self._world.measures()

    def picture(self):
        """height x width x 3 bytes (red, green, blue): the picture --png saves."""
        return self._world.picture()

    def copy(self):
        """An independent world in the same state, which steps on as this one would."""
        return World(_native=self._world.copy())

    def __repr__(self):
        return f"<enclave.World seed={self.seed} step_count={self.step_count}>"
