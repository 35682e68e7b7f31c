-- A VHDL bench as GHDL runs it: a ramp on a std_logic_vector bus that is U until its
-- first clock and X through reset, beside a signal of an enumerated type and a real.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity dac_tb is
end entity;

architecture bench of dac_tb is
    type phase_t is (idle, playing);
    signal clk : std_logic := '0';
    signal rst : std_logic := '1';
    signal dac : std_logic_vector(15 downto 0);
    signal phase : phase_t := idle;
    signal level : real := 0.0;
begin
    clk <= not clk after 5 ns;
    rst <= '0' after 42 ns;
    process (clk)
        variable n : unsigned(15 downto 0) := x"8000";
    begin
        if rising_edge(clk) then
            if rst = '1' then
                dac <= (others => 'X');
            else
                dac <= std_logic_vector(n);
                n := n + 1;
                phase <= playing;
                level <= level + 0.5;
            end if;
        end if;
    end process;
end architecture;
