// The KOTs' commands and the expo window, called by the kitchen board and the billing
// screen's KOT panel.
import { command, publicCommand } from '@/lib/api-client';

export const kotApi = {
  getKots: command('get_kots', ['orderId', 'station', 'status']),
  getBoardKots: command('get_board_kots', ['station']),
  updateKotStatus: command('update_kot_status', ['id', 'input']),
  updateKotPriority: command('update_kot_priority', ['id', 'input']),
  cancelKot: command('cancel_kot', ['id', 'input']),
  updateKotItemStatus: command('update_kot_item_status', ['kotId', 'itemId', 'input']),
  getKdsMetrics: command('get_kds_metrics', ['station']),
  autoCompleteStaleKots: command('auto_complete_stale_kots'),
  pickupKotFromTerminal: command('pickup_kot_from_terminal', ['kotId']),
  openExpoWindow: publicCommand('open_expo_window'),
  closeExpoWindow: publicCommand('close_expo_window'),
};
